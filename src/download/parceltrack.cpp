#include "download/parceltrack.h"

#include "store/sqltext.h"
#include "textutil/outsidetext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
bool containsAny(const QString &text, std::initializer_list<QStringView> words)
{
    return std::any_of(words.begin(), words.end(),
                       [&text](QStringView word) { return text.contains(word); });
}

const QString scanTimeFormat = u"yyyy-MM-dd HH:mm:ss"_s;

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

// The text cut to what the store keeps, a pair of surrogates never split.
QString keptScanText(const QString &place)
{
    constexpr qsizetype length = ParcelTrack::lastScanTextLength;
    if (place.size() <= length)
        return place;
    qsizetype end = length - 1; // room for the ellipsis
    if (place.at(end - 1).isHighSurrogate())
        --end;
    return place.first(end) + u'…';
}

// The scans in the order of their times, oldest first, their texts as the store keeps them. A
// list whose ends show it oldest first keeps its order among scans of the same second; any other
// is taken as the marketplace lists, newest first. Among the scans of one second a problem comes
// last, so that a tie never hides it behind another scan.
QList<TrackScan> oldestFirst(const QList<TrackScan> &listed)
{
    struct TimedScan
    {
        QDateTime time;
        bool problem = false;
        TrackScan scan;
    };
    QList<TimedScan> timed;
    timed.reserve(listed.size());
    for (const TrackScan &scan : listed) {
        const QString place = keptScanText(scan.place);
        timed.append({QDateTime::fromString(scan.time, scanTimeFormat),
                      IsProblemScan(place),
                      {scan.time, place}});
    }
    if (timed.size() < 2 || !(timed.constFirst().time < timed.constLast().time))
        std::reverse(timed.begin(), timed.end());
    std::stable_sort(timed.begin(), timed.end(), [](const TimedScan &a, const TimedScan &b) {
        return a.time != b.time ? a.time < b.time : (!a.problem && b.problem);
    });
    QList<TrackScan> scans;
    scans.reserve(timed.size());
    for (TimedScan &scan : timed)
        scans.append(std::move(scan.scan));
    return scans;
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
    // A signing phrase, unless a word just before it denies, defers or asks for it.
    static const QRegularExpression signedFor(
        u"(?<![未没不无非待请须需要可能])(?:已签收|签收人\\s*[:：是为]|本人签收|代签收|已妥投)"_s);
    return !IsProblemScan(place) && signedFor.match(place).hasMatch();
}

bool IsProblemScan(const QString &place)
{
    return containsAny(place, {u"问题件", u"异常", u"滞留", u"退回", u"拒收", u"拒签", u"派件失败",
                               u"派送失败", u"投递失败", u"签收失败", u"未妥投", u"未签收"});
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
        if (!QDateTime::fromString(time, scanTimeFormat).isValid())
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
    const QList<TrackScan> scans = oldestFirst(reading.scans);
    const TrackScan &newest = scans.constLast();
    track.lastScanTime = newest.time;
    track.lastScanText = newest.place;
    // The scans after the courier took the parcel, oldest first.
    QList<TrackScan> moving;
    for (const TrackScan &scan : scans) {
        if (!isWaitingScan(scan.place))
            moving.append(scan);
    }
    if (moving.isEmpty())
        return track;
    track.firstScanTime = moving.constFirst().time;
    const QString &latest = moving.constLast().place;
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

QString ProvenTrackState(const ParcelTrack &track)
{
    if (track.state != TrackState::delivered() || IsDeliveryScan(track.lastScanText))
        return track.state;
    return IsProblemScan(track.lastScanText) ? TrackState::problem() : TrackState::inTransit();
}

bool IsFinalTrack(const ParcelTrack &track)
{
    return ProvenTrackState(track) == TrackState::delivered();
}
