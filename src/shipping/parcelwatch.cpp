#include "shipping/parcelwatch.h"

#include "base/progresspanel.h"

#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {
QDateTime timeOf(const QString &text)
{
    return QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss"_s);
}

qint64 hoursBetween(const QDateTime &from, const QDateTime &to)
{
    return from.isValid() ? from.secsTo(to) / 3600 : 0;
}
} // namespace

QString WatchStateText(WatchState state)
{
    switch (state) {
    case WatchState::AwaitingPickup:
        return u"待揽收"_s;
    case WatchState::PickupOverdue:
        return u"揽收超时"_s;
    case WatchState::InTransit:
        return u"运输中"_s;
    case WatchState::Stalled:
        return u"停滞"_s;
    case WatchState::Problem:
        return u"问题件"_s;
    case WatchState::Delivered:
        return u"已签收"_s;
    }
    return {};
}

bool IsAlarming(WatchState state)
{
    return state == WatchState::PickupOverdue || state == WatchState::Stalled ||
           state == WatchState::Problem;
}

QStringList WatchRow::headers()
{
    return {u"订单号"_s,       u"物流公司"_s, u"运单号码"_s, u"发货时间"_s, u"发货后小时"_s,
            u"最后扫描时间"_s, u"最后扫描"_s, u"状态"_s,     u"读取时间"_s};
}

QStringList WatchRow::cells() const
{
    const ParcelTrack none;
    const ParcelTrack &read = track ? *track : none;
    return {shipped.parcel.orderNumber,
            shipped.parcel.company,
            shipped.parcel.waybill,
            shipped.postedTime,
            QString::number(hoursSincePost),
            read.lastScanTime,
            read.lastScanText,
            WatchStateText(state),
            track ? read.readTime : u"未读取"_s};
}

ParcelWatch::ParcelWatch(Store &store, TrackWalk &walk, ProgressPanel &panel, Clock clock,
                         QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_walk(walk)
    , m_panel(panel)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
    , m_lastRead(m_clock())
{}

WatchState ParcelWatch::judge(const ShippedParcel &shipped, const std::optional<ParcelTrack> &track,
                              const QDateTime &now)
{
    const QString state = track ? ProvenTrackState(*track) : TrackState::notPickedUp();
    if (state == TrackState::delivered())
        return WatchState::Delivered;
    if (state == TrackState::problem())
        return WatchState::Problem;
    if (state == TrackState::notPickedUp())
        return hoursBetween(timeOf(shipped.postedTime), now) >= pickupHours
                   ? WatchState::PickupOverdue
                   : WatchState::AwaitingPickup;
    return hoursBetween(timeOf(track->lastScanTime), now) >= stallHours ? WatchState::Stalled
                                                                        : WatchState::InTransit;
}

void ParcelWatch::reload()
{
    const QDateTime now = m_clock();
    ParcelTrackTable table(m_store);
    QList<WatchRow> rows;
    if (!m_sellAccount.isEmpty()) {
        for (const ShippedParcel &shipped :
             table.shippedSince(m_sellAccount, now.addDays(-m_days))) {
            WatchRow row{shipped, table.find(shipped.parcel.orderNumber, shipped.parcel.waybill)};
            row.hoursSincePost = int(hoursBetween(timeOf(shipped.postedTime), now));
            row.state = judge(shipped, row.track, now);
            rows.append(row);
        }
    }
    m_rows = rows;
    emit rowsChanged();

    QStringList turned;
    for (const WatchRow &row : std::as_const(m_rows)) {
        const QString &order = row.shipped.parcel.orderNumber;
        if (!IsAlarming(row.state)) {
            m_noticed.remove(order);
            continue;
        }
        if (m_noticed.value(order, WatchState::AwaitingPickup) == row.state)
            continue;
        m_noticed.insert(order, row.state);
        turned.append(u"%1 %2"_s.arg(order, WatchStateText(row.state)));
    }
    if (!turned.isEmpty())
        emit noticeRaised(u"物流跟踪: %1 个订单需要处理"_s.arg(turned.size()), turned.join(u'\n'));
}

QString ParcelWatch::readNow()
{
    m_lastRead = m_clock();
    reload();
    QList<Parcel> parcels;
    for (const WatchRow &row : std::as_const(m_rows)) {
        if (row.state != WatchState::Delivered)
            parcels.append(row.shipped.parcel);
    }
    if (parcels.isEmpty())
        return {};
    m_panel.clearCancelRequested();
    m_panel.setRunUnderWay(u"parcel watch"_s, true);
    const auto done = qScopeGuard([this] {
        m_panel.setRunUnderWay(u"parcel watch"_s, false);
        m_panel.hide();
    });
    m_panel.ShowProcessPanel(Side::Sold);
    m_panel.show();
    const TrackWalk::Outcome outcome = m_walk.readAll(parcels, u"销售订单物流"_s);
    m_panel.hide();
    reload();
    return TrackWalk::stoppedText(outcome);
}

bool ParcelWatch::poll()
{
    if (!m_mayRead || !m_mayRead() || m_panel.isBusy() || m_sellAccount.isEmpty())
        return false;
    if (m_lastRead.secsTo(m_clock()) < readIntervalMinutes * 60)
        return false;
    // Nobody waits at the window for a timed read: why it stopped goes to the notice.
    if (const QString stopped = readNow(); !stopped.isEmpty())
        emit noticeRaised(u"物流跟踪"_s, stopped);
    return true;
}
