#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class Marketplace;
class Store;
struct SimOrder;

// The orders a test of a shipping run puts on the simulated marketplace.

// A sold order of the seller `sellerNick` that waits for shipment, `hoursAgo` hours old, to the
// receiver 张三 at `address`.
[[nodiscard]] SimOrder PaidSimOrder(const QString &number, const QString &sellerNick,
                                    const QString &address, int hoursAgo);
// The purchase `buyerNick` made for such an order, shipped by the supplier to the same address
// with `company` and `waybill`.
[[nodiscard]] SimOrder BoughtSimOrder(const QString &number, const QString &buyerNick,
                                      const QString &address, const QString &company,
                                      const QString &waybill, int hoursAgo);

// What a test of a shipping run reads back: the boxes an operator script wrote, the journal's
// rows and the posts the simulated marketplace handled.

// The lines of `scriptOutput` that tell a message box and its answer ("box\t...").
[[nodiscard]] QStringList BoxLines(const QByteArray &scriptOutput);
// The journal's order numbers with their states ("3001|confirmed"), oldest first.
[[nodiscard]] QStringList JournalStates(Store &store);
// Every post of the order's consign form the marketplace handled, accepted or refused.
[[nodiscard]] int ConsignPosts(const Marketplace &marketplace, const QString &order);
