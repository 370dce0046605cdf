#include "trackarea.h"

#include "loginarea.h"
#include "marketplace.h"

#include <QDateTime>
#include <QHttpServer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
SimTrack trackFromJson(const QJsonObject &object)
{
    SimTrack track;
    track.expressName = object.value(u"expressName"_s).toString();
    track.expressId = object.value(u"expressId"_s).toString();
    track.charset = object.value(u"charset"_s).toString(track.charset);
    track.missing = object.value(u"missing"_s).toBool();
    track.cutShort = object.value(u"cutShort"_s).toBool();
    for (const QJsonValue &scan : object.value(u"scans"_s).toArray())
        track.scans.append({scan[u"time"_s].toString(), scan[u"place"_s].toString()});
    return track;
}

const QString scanTimeFormat = u"yyyy-MM-dd HH:mm:ss"_s;

// The track as these settings show it: its scans oldest first, a failed delivery the newest.
QList<SimTrack::Scan> shownScans(const SimTrack &track, const TrackArea::Settings &settings)
{
    QList<SimTrack::Scan> scans = track.scans;
    if (!settings.failedDeliveryScan.isEmpty() && !scans.isEmpty()) {
        const QDateTime newest = QDateTime::fromString(scans.constLast().time, scanTimeFormat);
        scans.append({newest.addSecs(3600).toString(scanTimeFormat), settings.failedDeliveryScan});
    }
    return scans;
}

QByteArray answerBytes(const SimTrack &track, const TrackArea::Settings &settings)
{
    QJsonObject object;
    if (track.missing) {
        object.insert(u"isSuccess"_s, u"false"_s);
    } else {
        QList<SimTrack::Scan> shown = shownScans(track, settings);
        if (!settings.oldestFirst)
            std::reverse(shown.begin(), shown.end());
        QJsonArray scans;
        for (const SimTrack::Scan &scan : std::as_const(shown))
            scans.append(QJsonObject{{u"time"_s, scan.time}, {u"place"_s, scan.place}});
        object = {{u"isSuccess"_s, u"true"_s},
                  {u"expressName"_s, track.expressName},
                  {u"expressId"_s, track.expressId},
                  {u"address"_s, scans}};
    }
    const QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    QByteArray bytes;
    if (track.charset.compare(u"GBK"_s, Qt::CaseInsensitive) == 0) {
        QStringEncoder encoder("GBK");
        bytes = encoder.encode(text);
    } else {
        bytes = text.toUtf8();
    }
    return track.cutShort ? bytes.left(bytes.size() / 2) : bytes;
}
} // namespace

TrackArea::TrackArea(Marketplace &marketplace)
    : m_marketplace(marketplace)
{
    m_marketplace.addResetHook([this] {
        m_settings = Settings();
        m_tracks.clear();
        m_served = 0;
    });
}

void TrackArea::install(QHttpServer &server)
{
    using Method = QHttpServerRequest::Method;
    server.route(QString::fromLatin1(trackPath), Method::Get,
                 [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                     answer(request, responder);
                 });
    server.route(u"/__admin/tracks"_s, Method::Post, [this](const QHttpServerRequest &request) {
        const QJsonObject tracks = QJsonDocument::fromJson(request.body()).object();
        for (auto entry = tracks.begin(); entry != tracks.end(); ++entry)
            setTrack(entry.key(), trackFromJson(entry.value().toObject()));
        return QHttpServerResponse(QJsonObject{{u"ok"_s, true}});
    });
    server.route(u"/__admin/track-scan"_s, Method::Post, [this](const QHttpServerRequest &request) {
        const QJsonObject scan = QJsonDocument::fromJson(request.body()).object();
        addScan(scan.value(u"bizOrderId"_s).toString(), scan.value(u"time"_s).toString(),
                scan.value(u"place"_s).toString());
        return QHttpServerResponse(QJsonObject{{u"ok"_s, true}});
    });
    server.route(
        u"/__admin/track-settings"_s, Method::Post, [this](const QHttpServerRequest &request) {
            const QJsonObject object = QJsonDocument::fromJson(request.body()).object();
            m_settings.oldestFirst = object.value(u"oldestFirst"_s).toBool(m_settings.oldestFirst);
            m_settings.failedDeliveryScan =
                object.value(u"failedDeliveryScan"_s).toString(m_settings.failedDeliveryScan);
            return QHttpServerResponse(QJsonObject{{u"ok"_s, true}});
        });
}

void TrackArea::setTrack(const QString &bizOrderId, SimTrack track)
{
    m_tracks.insert(bizOrderId, std::move(track));
}

void TrackArea::addScan(const QString &bizOrderId, const QString &time, const QString &place)
{
    SimTrack track = trackOf(bizOrderId);
    track.missing = false;
    track.scans.append({time, place});
    setTrack(bizOrderId, std::move(track));
}

SimTrack TrackArea::trackOf(const QString &bizOrderId) const
{
    if (const auto set = m_tracks.constFind(bizOrderId); set != m_tracks.cend())
        return *set;
    SimTrack track;
    const SimOrder *order = m_marketplace.data().order(bizOrderId);
    const bool shipped = order && (order->status == 1 || order->status == 5) &&
                         !order->virtualGoods && order->logisticsId != u"—"_s;
    track.missing = !shipped;
    if (shipped) {
        track.expressName = order->logisticsCompany;
        track.expressId = order->logisticsId;
    }
    return track;
}

void TrackArea::answer(const QHttpServerRequest &request, QHttpServerResponder &responder)
{
    m_marketplace.recordRequest(request);
    const SimAccount *account = m_marketplace.sessionAccount(request);
    if (!account) {
        responder.write({{"Location", QByteArray(LoginArea::loginPath) + "?style=mini"}},
                        QHttpServerResponder::StatusCode::Found);
        return;
    }
    ++m_served;
    const QString id = request.query().queryItemValue(u"bizOrderId"_s);
    const SimOrder *order = m_marketplace.data().order(id);
    SimTrack track = trackOf(id);
    if (!order || (order->buyerNick != account->nick && order->sellerNick != account->nick))
        track = SimTrack{.missing = true};
    const QByteArray contentType = "application/json;charset=" + track.charset.toLatin1();
    m_marketplace.writePage(responder, answerBytes(track, m_settings), contentType);
}
