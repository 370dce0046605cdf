#pragma once

#include "download/trackwalk.h"
#include "store/parceltracks.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ProgressPanel;
class Store;

// Where a parcel we shipped stands, as the watch judges it.
enum class WatchState {
    AwaitingPickup, // "待揽收": no scan yet, under pickupHours since our post
    PickupOverdue, // "揽收超时": no scan at pickupHours: the marketplace calls this false shipping
    InTransit,     // "运输中"
    Stalled,       // "停滞": no new scan for stallHours
    Problem,       // "问题件"
    Delivered,     // "已签收"
};

[[nodiscard]] QString WatchStateText(WatchState state);
// The states the seller must act on; an order turning into one of them raises a notice.
[[nodiscard]] bool IsAlarming(WatchState state);

// One order we shipped, with its sale's last track read.
struct WatchRow
{
    ShippedParcel shipped;
    std::optional<ParcelTrack> track;
    int hoursSincePost = 0;
    WatchState state = WatchState::AwaitingPickup;

    // The cells the window and the CSV export show, in header order.
    [[nodiscard]] QStringList cells() const;
    [[nodiscard]] static QStringList headers();
};

// The watch after the post ("物流跟踪"): the orders the journal says we shipped in the last days,
// each with the track of the sale read under the sell account, judged against the clock. It reads
// on demand and, through poll(), every readIntervalMinutes while reading is allowed (the sell
// account signed in, no run under way). Delivered parcels are not read again. When a reload finds
// orders newly in an alarming state it says so once, in one notice.
class ParcelWatch : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;
    using Permission = std::function<bool()>;

    static constexpr int pickupHours = 24;
    static constexpr int stallHours = 48;
    static constexpr int readIntervalMinutes = 30;
    static constexpr int defaultDays = 7;

    // `clock` is the system clock when empty.
    ParcelWatch(Store &store, TrackWalk &walk, ProgressPanel &panel, Clock clock = {},
                QObject *parent = nullptr);

    // The sell account whose shipments are watched (the journal's seller).
    void setSellAccount(const QString &accountShort) { m_sellAccount = accountShort; }
    [[nodiscard]] const QString &sellAccount() const { return m_sellAccount; }
    void setDays(int days) { m_days = days; }
    [[nodiscard]] int days() const { return m_days; }
    // Whether poll() may read now; never when unset.
    void setReadPermission(Permission permission) { m_mayRead = std::move(permission); }

    // Judges one shipped order at `now`.
    [[nodiscard]] static WatchState judge(const ShippedParcel &shipped,
                                          const std::optional<ParcelTrack> &track,
                                          const QDateTime &now);

    // The rows again from the journal and the stored tracks, without reading. Store failures
    // raise AppError.
    void reload();
    // Reads the tracks of the rows not delivered, then reloads. The line that says why the
    // reading stopped early, empty when it finished. Store failures raise AppError.
    QString readNow();
    // A tick of the window's timer: reads when it is allowed and readIntervalMinutes have passed
    // since the last read (or since the watch began: the seller reads at once on demand). True
    // when it read.
    bool poll();

    [[nodiscard]] const QList<WatchRow> &rows() const { return m_rows; }
    [[nodiscard]] QDateTime lastRead() const { return m_lastRead; }

signals:
    void rowsChanged();
    // Orders that turned 揽收超时, 停滞 or 问题件, in one text; or why a timed read stopped.
    void noticeRaised(const QString &title, const QString &text);

private:
    Store &m_store;
    TrackWalk &m_walk;
    ProgressPanel &m_panel;
    Clock m_clock;
    Permission m_mayRead;
    QString m_sellAccount;
    int m_days = defaultDays;
    QList<WatchRow> m_rows;
    QHash<QString, WatchState> m_noticed; // order -> the alarming state it was last noticed in
    QDateTime m_lastRead;
};
