/*
 * Copies a list row's values into the batch's record and later recognises the row by those values,
 * not by its position in the list.
 */
#include "orders/shipmentrows.h"

ShipmentRow ShipmentRowOf(const OrderRow &row)
{
    ShipmentRow shipment;
    shipment.uniqid = row.subItem(OrderRow::Uniqid);
    shipment.orderNumber = row.subItem(OrderRow::OrderId);
    shipment.sellerNick = row.subItem(OrderRow::SellerNick);
    shipment.receiver = row.subItem(OrderRow::ReceiverName);
    shipment.shippingMethod = row.subItem(OrderRow::ShippingMethod);
    shipment.company = row.subItem(OrderRow::Company);
    shipment.waybill = row.subItem(OrderRow::Waybill);
    shipment.purchase = {row.purchaseOrder, row.purchaseNick, row.purchaseAmount};
    shipment.hold = row.hold;
    shipment.holdNote = row.holdNote;
    return shipment;
}

bool IsRowOf(const OrderRow &row, const ShipmentRow &shipment)
{
    // A row whose waybill or purchase number changed since the copy no longer matches, while a
    // changed hold, company or receiver makes no difference.
    return row.subItem(OrderRow::Uniqid) == shipment.uniqid &&
           row.subItem(OrderRow::OrderId) == shipment.orderNumber &&
           row.subItem(OrderRow::Waybill) == shipment.waybill &&
           row.purchaseOrder == shipment.purchase.orderNumber;
}
