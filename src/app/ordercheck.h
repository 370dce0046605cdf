#pragma once

#include "orders/orderrow.h"

#include <QList>
#include <QString>

#include <utility>

class CourierRules;
class Store;

// What the check of a sold row sets side by side: the sold order and the purchase it matched.
// Every text is the order's own, shown as plain text.

// The purchase's own receiver, as the bought order stores it.
struct PurchaseReceiver
{
    bool found = false;
    QString receiver;
    QString mobile;
    QString address;
};

// The bought order `orderNumber` of the buy account `nick` (any account when empty).
[[nodiscard]] PurchaseReceiver ReadPurchaseReceiver(Store &store, const QString &orderNumber,
                                                    const QString &nick);

// Which characters of `a` and of `b` the other lacks: those outside the longest sequence of
// characters both hold in the same order. One flag a character.
[[nodiscard]] std::pair<QList<bool>, QList<bool>> DifferingCharacters(const QString &a,
                                                                      const QString &b);

// One line of the check: its caption, the sold order's and the purchase's value, and, for the
// lines compared, which of their characters differ.
struct CheckLine
{
    QString caption;
    QString sold;
    QString purchase;
    bool compared = false;
    QList<bool> soldDiffers;
    QList<bool> purchaseDiffers;

    [[nodiscard]] bool differs() const
    {
        return soldDiffers.contains(true) || purchaseDiffers.contains(true);
    }
};

struct OrderCheck
{
    bool matched = false; // the row has a purchase
    QList<CheckLine> lines;
    QString waybillVerdict; // how the waybill stands against its courier's rules
    QString holdReason;     // why the refresh held the row back; empty when it did not
    QString confidence;     // the smart association's; empty under the other modes

    // The check of `row`, with its purchase's receiver as the store holds it.
    [[nodiscard]] static OrderCheck of(const OrderRow &row, const PurchaseReceiver &purchase,
                                       const CourierRules &rules);
};
