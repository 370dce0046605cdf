#pragma once

#include "store/money.h"

#include <QString>

#include <array>
#include <optional>

// Why the refresh left a row that could ship unticked (see ApplyShipmentGate). A seller may still
// tick such a row by hand.
enum class ShipmentHold {
    None,
    SeveralPurchases,     // the sold order matches purchases with different waybills
    SameShipment,         // the row repeats a shipment another row of its order makes
    UncertainMatch,       // the smart association is not sure of the purchase
    WaybillRepeated,      // the waybill is on other sold orders of the list too
    WaybillShippedBefore, // another sold order holds the waybill, or the journal shipped it
    WaybillMismatch,      // the waybill fits none of its courier's patterns
    WaybillRefused,       // the marketplace refused the waybill when the batch posted it
    PurchaseRefunded,     // the order's only purchase was refunded or closed: it sends nothing
    BuyerRefund,          // the buyer asked for a refund, or was refunded
    TrackUnread,          // the pickup gate is on and no track of the parcel was read
    PickupMissing         // the pickup gate is on and the parcel's track shows no pickup
};

// Held back for the seller to decide; a repeated shipment of the order is merely left out.
[[nodiscard]] inline bool IsHeldForSeller(ShipmentHold hold)
{
    return hold != ShipmentHold::None && hold != ShipmentHold::SameShipment;
}

// One row of an order list: the item caption (the untitled first column) and 18 sub-items. Sub-item
// k is shown in column k + 1; the last sub-item, the row key, has no column.
struct OrderRow
{
    enum SubItem {
        Status = 0,
        DealTime = 1,
        OrderId = 2,
        OtherOrderId = 3, // the paired order number; on a sold row an association column
        Amount = 4,
        PostFee = 5,
        ConsignTime = 6,
        ShippingMethod = 7, // association column on a sold row
        Company = 8,        // association column on a sold row
        Waybill = 9,        // association column on a sold row
        Address = 10,
        ReceiverName = 11,
        ReceiverMobile = 12,
        ReceiverPhone = 13,
        SellerNick = 14,
        BuyerNick = 15,
        Refund = 16, // the refund state the list showed (orders/refundstate.h); empty for none
        Uniqid = 17,
        SubItemCount = 18
    };

    QString caption;
    std::array<QString, SubItemCount> subItems;
    bool checked = false;
    ShipmentHold hold = ShipmentHold::None;
    QString holdNote;        // why, as the seller reads it
    QString matchConfidence; // how sure the smart association is of the match; else empty
    bool tickSet = false;    // ticked or unticked since the refresh decided it (seller, batch)
    // The purchase the association matched: its own order number, buy account and amount, which
    // the journal keeps with the shipment. Empty where the row matched none.
    QString purchaseOrder;
    QString purchaseNick;
    std::optional<Money> purchaseAmount;

    [[nodiscard]] const QString &subItem(int index) const { return subItems.at(index); }
    [[nodiscard]] bool isHeld() const { return IsHeldForSeller(hold); }
};

// The matched purchase as the sold list shows it: its own order number, then its buy account in
// brackets; empty where the row matched none.
[[nodiscard]] QString PurchaseText(const OrderRow &row);

// What a held row's tooltip says: the hold's reason, and for an uncertain smart match what the
// seller is to do about it.
[[nodiscard]] QString HoldToolTip(const OrderRow &row);

// Takes the matched purchase out of a sold row: its association columns and its purchase.
void ClearAssociation(OrderRow &row);

// The shipping method of orders that need no waybill number.
[[nodiscard]] inline QString VirtualGoodsMethod()
{
    return QStringLiteral("虚拟物品");
}

// A row can be shipped when its status is "买家已付款" and it has a waybill number or ships as
// virtual goods. Decides the ticks of a refresh and the red rows of the sold list.
[[nodiscard]] bool IsShippableRow(const OrderRow &row);
// The same for a row whose status code is known already (a refresh reads the code).
[[nodiscard]] bool IsShippableRow(int statusCode, const OrderRow &row);
