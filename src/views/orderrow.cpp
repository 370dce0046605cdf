/*
 * Decides from an order row's status and shipping details whether it can ship.
 */
#include "orderrow.h"

#include "tradestatus.h"

bool IsShippableRow(const OrderRow &row)
{
    return IsShippableRow(StatusToCode(row.subItem(OrderRow::Status)), row);
}

bool IsShippableRow(int statusCode, const OrderRow &row)
{
    // Virtual goods pass without a waybill; other paid rows need one.
    return statusCode == BuyerPaid &&
           (!row.subItem(OrderRow::Waybill).isEmpty() ||
            row.subItem(OrderRow::ShippingMethod) == VirtualGoodsMethod());
}
