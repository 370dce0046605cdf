#pragma once

#include "orders/shipdeadline.h"
#include "store/money.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

class StoreQuery;

// The settings of the day's run ("一键发货") and of the shipping deadlines, as the settings
// dialog shows them and the store keeps them (store/parameters.h).
struct DaySettings
{
    static constexpr int defaultMaxOrders = 50;
    static constexpr qint64 defaultMaxYuan = 5000;
    static constexpr int defaultFailureLimit = 3;

    bool scheduled = false; // "定时一键发货"
    QList<QTime> times;     // the times of day a timed run starts, in order
    // A timed run ships at most this many orders and this much money.
    int maxOrders = defaultMaxOrders;
    Money maxAmount = Money::fromUnits(defaultMaxYuan * Money::unitsPerYuan);
    // More failed posts than this end a run.
    int failureLimit = defaultFailureLimit;
    ShipDeadline deadline;

    // A missing or unreadable row reads as its default.
    [[nodiscard]] static DaySettings read(StoreQuery &query);
    void write(StoreQuery &query) const;

    // "09:00, 14:30": the times of day in order, each once; none when a part is no time of day.
    [[nodiscard]] static std::optional<QList<QTime>> parseTimes(const QString &text);
    [[nodiscard]] static QString timesText(const QList<QTime> &times);
};

// When the timed runs are due: the times of day that fell after the last look and up to now. A
// time that passed while the program was closed is missed and only said, never run late.
class DaySchedule
{
public:
    // The starts of `times` after `after` and up to `upTo`, oldest first.
    [[nodiscard]] static QList<QDateTime>
    startsBetween(const QList<QTime> &times, const QDateTime &after, const QDateTime &upTo);

    // The first look after the program started: the starts since the last look the store
    // remembers were missed. From now on the looks count from `now`.
    [[nodiscard]] QList<QDateTime> begin(const QList<QTime> &times, const QDateTime &lastSeen,
                                         const QDateTime &now);
    // A later look: whether a start fell since the last one. A start that could not run at once
    // stays due until it can (takeDue).
    void look(const QList<QTime> &times, const QDateTime &now);
    [[nodiscard]] bool isDue() const { return m_due; }
    void takeDue() { m_due = false; }
    [[nodiscard]] const QDateTime &lastLook() const { return m_lastLook; }

private:
    QDateTime m_lastLook;
    bool m_due = false;
};
