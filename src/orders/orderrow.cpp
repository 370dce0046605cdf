#include "orders/orderrow.h"

#include "orders/tradestatus.h"

bool IsShippableRow(const OrderRow &row)
{
    // A refreshed row shows the status in its own words; comparing them first spares the
    // general reading for nearly every row of a long list.
    static const QString paid = CodeToStatus(BuyerPaid);
    const QString &status = row.subItem(OrderRow::Status);
    return IsShippableRow(status == paid ? BuyerPaid : StatusToCode(status), row);
}

bool IsShippableRow(int statusCode, const OrderRow &row)
{
    return statusCode == BuyerPaid &&
           (!row.subItem(OrderRow::Waybill).isEmpty() ||
            row.subItem(OrderRow::ShippingMethod) == VirtualGoodsMethod());
}

QString PurchaseText(const OrderRow &row)
{
    if (row.purchaseOrder.isEmpty() || row.purchaseNick.isEmpty())
        return row.purchaseOrder;
    return row.purchaseOrder + QStringLiteral(" (") + row.purchaseNick + u')';
}

QString HoldToolTip(const OrderRow &row)
{
    if (row.hold == ShipmentHold::UncertainMatch)
        return row.holdNote + QStringLiteral(", 请核对后手动勾选");
    return row.holdNote;
}

void ClearAssociation(OrderRow &row)
{
    for (int subItem :
         {OrderRow::OtherOrderId, OrderRow::ShippingMethod, OrderRow::Company, OrderRow::Waybill})
        row.subItems[subItem].clear();
    row.purchaseOrder.clear();
    row.purchaseNick.clear();
    row.purchaseAmount.reset();
}
