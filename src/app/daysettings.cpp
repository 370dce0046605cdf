#include "app/daysettings.h"

#include "store/parameters.h"
#include "store/storequery.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
int readNumber(StoreQuery &query, int key, int fallback, int lowest)
{
    bool ok = false;
    const int value = GetParameter(query, key).toInt(&ok);
    return ok && value >= lowest ? value : fallback;
}

} // namespace

DaySettings DaySettings::read(StoreQuery &query)
{
    DaySettings settings;
    settings.scheduled = GetParameter(query, DayScheduleParameter) == u"1"_s;
    settings.times = parseTimes(GetParameter(query, DayTimesParameter)).value_or(QList<QTime>());
    settings.maxOrders = readNumber(query, DayMaxOrdersParameter, defaultMaxOrders, 0);
    if (const std::optional<Money> amount =
            Money::fromText(GetParameter(query, DayMaxAmountParameter));
        amount && amount->units() >= 0)
        settings.maxAmount = *amount;
    settings.failureLimit = readNumber(query, DayFailureLimitParameter, defaultFailureLimit, 0);
    settings.deadline.limitHours =
        readNumber(query, ShipDeadlineHoursParameter, ShipDeadline::defaultLimitHours, 1);
    return settings;
}

void DaySettings::write(StoreQuery &query) const
{
    PutParameter(query, DayScheduleParameter, scheduled ? u"1"_s : u"0"_s);
    PutParameter(query, DayTimesParameter, timesText(times));
    PutParameter(query, DayMaxOrdersParameter, QString::number(maxOrders));
    PutParameter(query, DayMaxAmountParameter, maxAmount.toText());
    PutParameter(query, DayFailureLimitParameter, QString::number(failureLimit));
    PutParameter(query, ShipDeadlineHoursParameter, QString::number(deadline.limitHours));
}

std::optional<QList<QTime>> DaySettings::parseTimes(const QString &text)
{
    QList<QTime> times;
    for (const QString &part :
         text.split(QRegularExpression(u"[,，;；\\s]+"_s), Qt::SkipEmptyParts)) {
        const QTime time = QTime::fromString(part, u"H:mm"_s);
        if (!time.isValid())
            return std::nullopt;
        if (!times.contains(time))
            times.append(time);
    }
    std::sort(times.begin(), times.end());
    return times;
}

QString DaySettings::timesText(const QList<QTime> &times)
{
    QStringList parts;
    for (const QTime &time : times)
        parts.append(time.toString(u"HH:mm"_s));
    return parts.join(u", "_s);
}

QList<QDateTime> DaySchedule::startsBetween(const QList<QTime> &times, const QDateTime &after,
                                            const QDateTime &upTo)
{
    QList<QDateTime> starts;
    if (!after.isValid() || !upTo.isValid() || upTo <= after)
        return starts;
    for (QDate day = after.date(); day <= upTo.date(); day = day.addDays(1)) {
        for (const QTime &time : times) {
            const QDateTime start(day, time);
            if (start > after && start <= upTo)
                starts.append(start);
        }
    }
    return starts;
}

QList<QDateTime> DaySchedule::begin(const QList<QTime> &times, const QDateTime &lastSeen,
                                    const QDateTime &now)
{
    m_lastLook = now;
    m_due = false;
    return startsBetween(times, lastSeen, now);
}

void DaySchedule::look(const QList<QTime> &times, const QDateTime &now)
{
    if (!startsBetween(times, m_lastLook, now).isEmpty())
        m_due = true;
    m_lastLook = now;
}
