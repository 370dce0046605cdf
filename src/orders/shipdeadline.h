#pragma once

#include "orders/orderrow.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The marketplace expects a paid order to ship within a promised time from the deal: a paid sold
// row's time left is its deal time plus that limit minus now.
struct ShipDeadline
{
    static constexpr int defaultLimitHours = 48;
    // Under this the time left shows red and the order is named for the seller to handle.
    static constexpr int warningHours = 12;

    int limitHours = defaultLimitHours;

    // Seconds left to ship the row at `now`, negative past the deadline; none for a row that does
    // not wait for shipment ("买家已付款") or whose deal time cannot be read.
    [[nodiscard]] std::optional<qint64> secondsLeft(const OrderRow &row,
                                                    const QDateTime &now) const;
    // Under the warning time, past the deadline included.
    [[nodiscard]] bool isNear(const OrderRow &row, const QDateTime &now) const;

    // "已超时" past the deadline, else the hours and minutes left: "35小时07分".
    [[nodiscard]] static QString text(qint64 secondsLeft);
};
