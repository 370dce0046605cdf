#pragma once

#include "orders/orderrow.h"
#include "store/money.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The purchase a shipment passes on to the journal, as the list matched it.
struct ShipmentPurchase
{
    QString orderNumber;
    QString nick;
    std::optional<Money> amount;
};

// One ticked sold row as the batch takes it, in one shape from the list to the journal: the
// values the post needs, and the refresh's hold on a row the seller ticked anyway. A row is known
// by its record's uniqid; the rows of one record (its order's candidate purchases) differ by the
// purchase and the waybill they ship.
struct ShipmentRow
{
    QString uniqid;
    QString orderNumber;
    QString sellerNick;
    QString receiver; // for the seller to read in the batch's preview
    QString shippingMethod;
    QString company;
    QString waybill; // as the list shows it; posted in the form PostedWaybill gives
    ShipmentPurchase purchase;
    ShipmentHold hold = ShipmentHold::None;
    QString holdNote;

    [[nodiscard]] bool isHeld() const { return IsHeldForSeller(hold); }
};

// The row's values as the batch takes them.
[[nodiscard]] ShipmentRow ShipmentRowOf(const OrderRow &row);
// Whether `row` is the list row `shipment` was taken from (or the same row read again).
[[nodiscard]] bool IsRowOf(const OrderRow &row, const ShipmentRow &shipment);

// What the batch did with a row it took, for the row's list to show. Every one unticks the row.
enum class RowShipment {
    Skipped,        // not posted: its order ships with another row, or its waybill went out on
                    // another order
    Shipped,        // the marketplace shows the order shipped: "卖家已发货"
    LeftOut,        // not shipped, and the batch goes on without it: another program ships it,
                    // or the seller lets errors pass
    WaybillRefused, // the marketplace refused its waybill: held, with the marketplace's words
    RefundRequested // the consign page showed the buyer's refund request: held
};

// The ticked rows of a sold list as the batch reads them, and where it reports what became of each.
// The list's model implements it; so could a list read from the store a page at a time. The
// batch asks for the first ticked row at each step: ticks changed and sorting done while a step
// waits for its pages decide what the next step takes.
class ShipmentRows
{
public:
    ShipmentRows() = default;
    virtual ~ShipmentRows() = default;
    ShipmentRows(const ShipmentRows &) = delete;
    ShipmentRows &operator=(const ShipmentRows &) = delete;

    // Makes the ticks the whole list's before a batch: unticks the rows that cannot ship
    // (IsShippableRow), also of rows not read yet. False when the list could not be read.
    [[nodiscard]] virtual bool settleTicks() = 0;
    // Visits the ticked rows in list order; a list read from the store a page at a time need not
    // hold them all at once. False when they could not all be read.
    [[nodiscard]] virtual bool
    forEachTickedRow(const std::function<void(const ShipmentRow &)> &visit) = 0;
    // The first of them; none when no row is ticked.
    [[nodiscard]] virtual std::optional<ShipmentRow> firstTickedRow() const = 0;
    // What became of `row`: it is unticked and shows `what`; `holdNote` is the reason a held row
    // shows. A row the list no longer holds (deleted, or refreshed away meanwhile) takes nothing.
    virtual void report(const ShipmentRow &row, RowShipment what, const QString &holdNote = {}) = 0;
};
