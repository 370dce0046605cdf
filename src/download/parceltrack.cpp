#include "download/parceltrack.h"

#include "store/sqltext.h"
#include "textutil/outsidetext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
bool containsAny(const QString &text, std::initializer_list<QStringView> words)
{
    return std::any_of(words.begin(), words.end(),
                       [&text](QStringView word) { return text.contains(word); });
}

TrackReading failed(const QString &problem)
{
    TrackReading reading;
    reading.problem = problem;
    return reading;
}

// A scan that only says the parcel waits for its courier ("等待揽收") is no sign of one.
bool isWaitingScan(const QString &place)
{
    return containsAny(place, {u"待揽收", u"等待揽件", u"待揽件"});
}
} // namespace

QString TrackUrl(const QString &tradeHost, const QString &orderNumber)
{
    QUrlQuery query;
    query.addQueryItem(u"bizOrderId"_s, orderNumber);
    return tradeHost + u"/trade/json/transit_step.do?"_s + query.toString(QUrl::FullyEncoded);
}

bool IsPickupScan(const QString &place)
{
    return !isWaitingScan(place) && containsAny(place, {u"揽收", u"揽件", u"已收件"});
}

bool IsDeliveryScan(const QString &place)
{
    return place.contains(u"签收");
}

bool IsProblemScan(const QString &place)
{
    return containsAny(place, {u"问题件", u"退回", u"拒收", u"滞留", u"异常"});
}

TrackReading ReadTrackAnswer(const QByteArray &bytes, QByteArrayView contentType)
{
    const OutsideText decoded = DecodeOutsideText(bytes, CharsetOfContentType(contentType));
    const QString text = decoded.text.trimmed();
    if (text.isEmpty())
        return failed(u"回答是空的"_s);
    if (text.startsWith(u'<') || QString::fromLatin1(contentType).contains(u"html"_s)) {
        if (text.contains(u"TPL_username"_s)) {
            TrackReading reading;
            reading.outcome = TrackReading::Outcome::SessionExpired;
            return reading;
        }
        return failed(u"回答是网页而不是物流数据"_s);
    }
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return failed(u"物流数据不完整 (%1)"_s.arg(error.errorString()));
    if (!decoded.valid)
        return failed(u"回答的编码 (%1) 无法读取"_s.arg(decoded.encoding));
    const QJsonObject object = json.object();
    const QString success = object.value(u"isSuccess"_s).toVariant().toString();
    if (success == u"false"_s) {
        TrackReading reading;
        reading.outcome = TrackReading::Outcome::NoTrack;
        return reading;
    }
    if (success != u"true"_s || !object.value(u"address"_s).isArray())
        return failed(u"物流数据缺少 isSuccess 或 address"_s);

    TrackReading reading;
    reading.outcome = TrackReading::Outcome::Read;
    reading.expressName = object.value(u"expressName"_s).toString();
    reading.expressId = object.value(u"expressId"_s).toString();
    for (const QJsonValue &scan : object.value(u"address"_s).toArray()) {
        const QJsonObject step = scan.toObject();
        const QString time = step.value(u"time"_s).toString().trimmed();
        if (!QDateTime::fromString(time, u"yyyy-MM-dd HH:mm:ss"_s).isValid())
            return failed(u"物流记录的时间无效: %1"_s.arg(time));
        reading.scans.append({time, step.value(u"place"_s).toString().trimmed()});
    }
    return reading;
}

ParcelTrack SummarizeTrack(const Parcel &parcel, const TrackReading &reading,
                           const QDateTime &readTime)
{
    ParcelTrack track{parcel.orderNumber,
                      parcel.waybill,
                      reading.expressName.isEmpty() ? parcel.company : reading.expressName,
                      {},
                      {},
                      {},
                      TrackState::notPickedUp(),
                      DateTimeText(readTime)};
    if (reading.outcome != TrackReading::Outcome::Read) {
        track.lastScanText = u"没有物流信息"_s;
        return track;
    }
    if (reading.scans.isEmpty())
        return track;
    const TrackScan &newest = reading.scans.constFirst();
    track.lastScanTime = newest.time;
    track.lastScanText = newest.place;
    // The scans after the courier took the parcel, newest first.
    QList<TrackScan> moving;
    for (const TrackScan &scan : reading.scans) {
        if (!isWaitingScan(scan.place))
            moving.append(scan);
    }
    if (moving.isEmpty())
        return track;
    track.firstScanTime = moving.constLast().time;
    const QString &latest = moving.constFirst().place;
    if (IsProblemScan(latest))
        track.state = TrackState::problem();
    else if (IsDeliveryScan(latest))
        track.state = TrackState::delivered();
    else if (moving.size() == 1 || IsPickupScan(latest))
        track.state = TrackState::pickedUp();
    else
        track.state = TrackState::inTransit();
    return track;
}
