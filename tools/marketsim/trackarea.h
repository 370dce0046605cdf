#pragma once

#include <QHash>
#include <QList>
#include <QString>

class Marketplace;
class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;

// A parcel's track as the marketplace shows it to the order's parties.
struct SimTrack
{
    struct Scan
    {
        QString time; // "yyyy-MM-dd HH:mm:ss"
        QString place;
    };

    QString expressName;
    QString expressId;
    QList<Scan> scans;                         // oldest first; the answer lists them newest first
    QString charset = QStringLiteral("UTF-8"); // "UTF-8" or "GBK": the bytes and the header's name
    bool missing = false;                      // the marketplace has no track: "isSuccess":"false"
    bool cutShort = false;                     // the answer ends in the middle of the JSON
};

// The parcel tracks of the trade host, in the session of the order's buyer or seller:
//   GET  /trade/json/transit_step.do?bizOrderId=N  the track as JSON in its charset; without a
//                                                  session the login page; for an order the
//                                                  session's account is no party to, or one
//                                                  without a track, "isSuccess":"false"
// A shipped order without a track set has one without scans, under its company and waybill.
//   POST /__admin/tracks       {"<bizOrderId>": {"expressName", "expressId", "charset", "missing",
//                               "cutShort", "scans": [{"time", "place"}, ...]}, ...} sets tracks
//   POST /__admin/track-scan   {"bizOrderId", "time", "place"}: one more scan, the newest
//   POST /__admin/track-settings {"oldestFirst": bool, "failedDeliveryScan": text}
class TrackArea
{
public:
    static constexpr auto trackPath = "/trade/json/transit_step.do";

    // How the answers differ from the marketplace's usual ones; back to these at a reset.
    struct Settings
    {
        // The scans listed oldest first, as a courier's own page lists them, not newest first.
        bool oldestFirst = false;
        // A delivery that fails: every track with scans gets one more, an hour after its newest,
        // with this text ("派件失败，收件人未签收", "收件人拒收"); none when empty.
        QString failedDeliveryScan;
    };

    explicit TrackArea(Marketplace &marketplace);

    void install(QHttpServer &server);

    [[nodiscard]] Settings &settings() { return m_settings; }

    void setTrack(const QString &bizOrderId, SimTrack track);
    // A newer scan of the order's parcel (its track set up from the order when there is none).
    void addScan(const QString &bizOrderId, const QString &time, const QString &place);
    [[nodiscard]] int tracksServed() const { return m_served; }

private:
    void answer(const QHttpServerRequest &request, QHttpServerResponder &responder);
    [[nodiscard]] SimTrack trackOf(const QString &bizOrderId) const;

    Marketplace &m_marketplace;
    Settings m_settings;
    QHash<QString, SimTrack> m_tracks;
    int m_served = 0;
};
