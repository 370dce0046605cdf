#pragma once

#include "store/parceltracks.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

// One scan of a parcel as the marketplace lists it.
struct TrackScan
{
    QString time; // "yyyy-mm-dd hh:nn:ss"
    QString place;
};

// What the marketplace answered for one order's track.
struct TrackReading
{
    enum class Outcome {
        Read,           // the track, perhaps without a scan yet
        NoTrack,        // the marketplace has no track for the order ("isSuccess":"false")
        SessionExpired, // the login page came instead of the track
        Failed,         // anything else: cut short, not JSON, not the track's form
    };
    Outcome outcome = Outcome::Failed;
    QString problem; // why, for Failed
    QString expressName;
    QString expressId;
    QList<TrackScan> scans; // as the answer lists them: the marketplace's newest first, not always
};

// The address of an order's track on the trade host.
[[nodiscard]] QString TrackUrl(const QString &tradeHost, const QString &orderNumber);

// Reads the bytes the trade host answered, in the charset `contentType` names.
[[nodiscard]] TrackReading ReadTrackAnswer(const QByteArray &bytes, QByteArrayView contentType);

// What a scan's text says of the parcel, in the couriers' own words. A problem is said outright: a
// failed delivery, a refusal, a return, an exception (派件失败, 拒收, 退回, 异常, 问题件, 未签收,
// ...), also where 签收 stands beside it. A delivery needs a signing said as done (已签收,
// "签收人: 本人", 本人签收, 代签收, EMS's 已妥投) with no word before it that denies or defers it
// (请本人签收, 须本人签收, 不可代签收), and no problem. A pickup station or locker taking the
// parcel in ("您的快件已由驿站代收", "已放入快递柜") is no signing: the consignee has yet to
// collect it.
[[nodiscard]] bool IsPickupScan(const QString &place);
[[nodiscard]] bool IsDeliveryScan(const QString &place);
[[nodiscard]] bool IsProblemScan(const QString &place);

// The parcel's track as the store keeps it, read at `readTime`. A reading without a track is kept
// as a parcel no courier has scanned. The scans are taken in the order of their times, whatever
// the order of the list; the newest decides the state. Of scans of the same second the list's own
// order decides, read in the direction its times show (newest first where they are all alike), but
// a problem among them is always taken as the newest. The newest scan's text is kept cut to
// ParcelTrack::lastScanTextLength characters, and the state is judged on what is kept.
[[nodiscard]] ParcelTrack SummarizeTrack(const Parcel &parcel, const TrackReading &reading,
                                         const QDateTime &readTime);

// The state a stored track stands for: its state, but a track kept as delivered whose newest scan
// does not say so (kept by an older, looser reading) is a problem when its scan says one, else
// still under way.
[[nodiscard]] QString ProvenTrackState(const ParcelTrack &track);
// Whether the parcel needs no further reading: its newest scan says it was signed for.
[[nodiscard]] bool IsFinalTrack(const ParcelTrack &track);
