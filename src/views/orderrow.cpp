#include "orderrow.h"

#include "tradestatus.h"

bool IsShippableRow(const OrderRow &row)
{
    return StatusToCode(row.subItem(OrderRow::Status)) == BuyerPaid &&
           (!row.subItem(OrderRow::Waybill).isEmpty() ||
            row.subItem(OrderRow::ShippingMethod) == VirtualGoodsMethod());
}
