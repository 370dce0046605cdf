/*
 * Counts a paid row's remaining seconds from its deal time, the figure isNear compares and text
 * puts into words.
 */
#include "orders/shipdeadline.h"

#include "orders/tradestatus.h"

using namespace Qt::StringLiterals;

std::optional<qint64> ShipDeadline::secondsLeft(const OrderRow &row, const QDateTime &now) const
{
    static const QString paid = CodeToStatus(BuyerPaid);
    if (row.subItem(OrderRow::Status) != paid)
        return std::nullopt;
    const QDateTime dealt =
        QDateTime::fromString(row.subItem(OrderRow::DealTime), u"yyyy-MM-dd HH:mm:ss"_s);
    if (!dealt.isValid())
        return std::nullopt;
    return now.secsTo(dealt.addSecs(qint64(limitHours) * 3600));
}

bool ShipDeadline::isNear(const OrderRow &row, const QDateTime &now) const
{
    const std::optional<qint64> left = secondsLeft(row, now);
    // No deadline counts as not near; with 12 warning hours, 43199 seconds left is near and 43200
    // is not.
    return left && *left < qint64(warningHours) * 3600;
}

QString ShipDeadline::text(qint64 secondsLeft)
{
    if (secondsLeft <= 0)
        return u"已超时"_s;
    // Leftover seconds are dropped: 126449 gives 2107 minutes, shown as 35小时07分.
    const qint64 minutes = secondsLeft / 60;
    return u"%1小时%2分"_s.arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}
