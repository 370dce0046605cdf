#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Store;
class StoreQuery;

// The states of a parcel's track as the store keeps them, in the order a parcel passes them.
namespace TrackState {
inline QString notPickedUp()
{
    return QStringLiteral("未揽收");
}
inline QString pickedUp()
{
    return QStringLiteral("已揽收");
}
inline QString inTransit()
{
    return QStringLiteral("运输中");
}
inline QString problem()
{
    return QStringLiteral("问题件");
}
inline QString delivered()
{
    return QStringLiteral("已签收");
}
} // namespace TrackState

// A parcel to follow: an order and the waybill it left with.
struct Parcel
{
    QString orderNumber;
    QString company;
    QString waybill;
};

// The last track read of one parcel. Times are "yyyy-mm-dd hh:nn:ss"; the scan times are empty
// while no scan is known.
struct ParcelTrack
{
    QString orderNumber;
    QString waybill;
    QString company;
    QString firstScanTime; // the courier's first scan: the pickup
    QString lastScanTime;
    QString lastScanText;
    QString state; // a TrackState text
    QString readTime;

    // A scan text is kept to this many characters: a courier's line is a sentence or two, and an
    // answer that holds more is not kept whole.
    static constexpr qsizetype lastScanTextLength = 500;
};

// A shipment of ours the marketplace confirmed, as the journal holds it.
struct ShippedParcel
{
    Parcel parcel;
    QString postedTime;
};

// The parcel track table, TB_Parcel_Track: one row per order and waybill, replaced by every read.
// Every failure raises AppError.
class ParcelTrackTable
{
public:
    explicit ParcelTrackTable(Store &store);
    ~ParcelTrackTable();
    ParcelTrackTable(const ParcelTrackTable &) = delete;
    ParcelTrackTable &operator=(const ParcelTrackTable &) = delete;

    // Keeps `track` as the parcel's last read, in place of the one before.
    void write(const ParcelTrack &track);
    [[nodiscard]] std::optional<ParcelTrack> find(const QString &orderNumber,
                                                  const QString &waybill);
    // Waybill -> its newest read track; only the waybills of `waybills` that have one.
    [[nodiscard]] QHash<QString, ParcelTrack> byWaybill(const QStringList &waybills);
    static constexpr int waybillsPerLookup = 400;

    // Whether a stored track needs no further reading; the rule belongs to the track reader.
    using FinalTrack = std::function<bool(const ParcelTrack &track)>;
    // The account's purchases the supplier shipped with a waybill whose stored track, if any, is
    // not final, oldest deal first.
    [[nodiscard]] QList<Parcel> boughtParcelsToRead(const QString &accountShort,
                                                    const FinalTrack &isFinal);
    // The shipments with a waybill of the sell account the marketplace confirmed since `since`,
    // oldest first (virtual goods have no parcel to follow).
    [[nodiscard]] QList<ShippedParcel> shippedSince(const QString &sellerNick,
                                                    const QDateTime &since);

private:
    [[nodiscard]] ParcelTrack currentTrack() const;

    std::unique_ptr<StoreQuery> m_query;
};
