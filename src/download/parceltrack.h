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
    QList<TrackScan> scans; // newest first
};

// The address of an order's track on the trade host.
[[nodiscard]] QString TrackUrl(const QString &tradeHost, const QString &orderNumber);

// Reads the bytes the trade host answered, in the charset `contentType` names.
[[nodiscard]] TrackReading ReadTrackAnswer(const QByteArray &bytes, QByteArrayView contentType);

// What a scan's text says of the parcel.
[[nodiscard]] bool IsPickupScan(const QString &place);
[[nodiscard]] bool IsDeliveryScan(const QString &place);
[[nodiscard]] bool IsProblemScan(const QString &place);

// The parcel's track as the store keeps it, read at `readTime`. A reading without a track is kept
// as a parcel no courier has scanned.
[[nodiscard]] ParcelTrack SummarizeTrack(const Parcel &parcel, const TrackReading &reading,
                                         const QDateTime &readTime);
