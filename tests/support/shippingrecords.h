#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class Marketplace;
class Store;

// What a test of a shipping run reads back: the boxes an operator script wrote, the journal's
// rows and the posts the simulated marketplace handled.

// The lines of `scriptOutput` that tell a message box and its answer ("box\t...").
[[nodiscard]] QStringList BoxLines(const QByteArray &scriptOutput);
// The journal's order numbers with their states ("3001|confirmed"), oldest first.
[[nodiscard]] QStringList JournalStates(Store &store);
// Every post of the order's consign form the marketplace handled, accepted or refused.
[[nodiscard]] int ConsignPosts(const Marketplace &marketplace, const QString &order);
