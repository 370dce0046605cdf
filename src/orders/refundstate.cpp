/*
 * Matches refund texts exactly; only IsRefundText trims, so padded text neither holds a shipment
 * nor wins a merge.
 */
#include "orders/refundstate.h"

#include "textutil/textutil.h"

namespace RefundState {

bool IsRefundText(const QString &text)
{
    const QString trimmed = TrimText(text);
    return trimmed == requested() || trimmed == refunded() || trimmed == closed();
}

bool HoldsShipment(const QString &state)
{
    return state == requested() || state == refunded();
}

QString Stronger(const QString &a, const QString &b)
{
    // The array order is the ranking: closed with requested gives requested.
    for (const QString &state : {requested(), refunded(), closed()}) {
        if (a == state || b == state)
            return state;
    }
    return {};
}

} // namespace RefundState
