#pragma once

#include <QString>

// The refund of an order as its list row shows it, in the row's own words: none (empty),
// "退款中" (asked, not settled), "退款成功" (refunded) or "退款关闭" (withdrawn or refused: the
// order may ship again). The store keeps the text, NULL for none.
namespace RefundState {

inline QString requested()
{
    return QStringLiteral("退款中");
}
inline QString refunded()
{
    return QStringLiteral("退款成功");
}
inline QString closed()
{
    return QStringLiteral("退款关闭");
}

// One of the three texts above, compared after trimming.
[[nodiscard]] bool IsRefundText(const QString &text);
// "退款中" and "退款成功": the goods must not go out.
[[nodiscard]] bool HoldsShipment(const QString &state);
// The state of an order whose items show `a` and `b`: an open refund of any item speaks for the
// order, then a settled one, then a closed one.
[[nodiscard]] QString Stronger(const QString &a, const QString &b);

} // namespace RefundState
