#include "download/parceltrack.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QDateTime readTime(QDate(2024, 3, 7), QTime(9, 30));

// Scans at the given hours of 2024-03-06, in the order given.
QList<TrackScan> scansAt(const QList<std::pair<int, QString>> &scans)
{
    QList<TrackScan> list;
    for (const auto &[hour, place] : scans)
        list.append({u"2024-03-06 %1:00:00"_s.arg(hour, 2, 10, QChar(u'0')), place});
    return list;
}

// first scan|last scan|last text|state
QString summary(const QList<TrackScan> &scans)
{
    TrackReading reading;
    reading.outcome = TrackReading::Outcome::Read;
    reading.scans = scans;
    const ParcelTrack track =
        SummarizeTrack({u"701"_s, u"圆通速递"_s, u"YT701"_s}, reading, readTime);
    return QStringList{track.firstScanTime, track.lastScanTime, track.lastScanText, track.state}
        .join(u'|');
}
} // namespace

// What the couriers' scan texts say, and how a track's scans become the state the store keeps.
class TestParcelTrack : public QObject
{
    Q_OBJECT

private slots:
    void scanWords_data();
    void scanWords();
    void newestScanByItsTime_data();
    void newestScanByItsTime();
    void longScanTextIsKeptCut();
    void storedDeliveryMustBeProven_data();
    void storedDeliveryMustBeProven();
};

void TestParcelTrack::scanWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pickup");
    QTest::addColumn<bool>("delivery");
    QTest::addColumn<bool>("problem");

    // Signed for.
    QTest::newRow("signed, the signer named")
        << u"【杭州市】快件已签收,签收人: 本人, 如有疑问请电联快递员"_s << false << true << false;
    QTest::newRow("signed, full-width colon")
        << u"已签收，签收人：本人"_s << false << true << false;
    QTest::newRow("signer in brackets")
        << u"【上海市】您的快件已签收，签收人是【门卫】"_s << false << true << false;
    QTest::newRow("signer without 已签收")
        << u"【上海市】浦东新区公司 签收人：前台 感谢使用"_s << false << true << false;
    QTest::newRow("signed by the consignee")
        << u"【北京市】已由本人签收, 感谢使用"_s << false << true << false;
    QTest::newRow("signed for by a station")
        << u"快件已由【菜鸟驿站】代签收，如有疑问请联系"_s << false << true << false;
    QTest::newRow("EMS delivered") << u"您的邮件已妥投，投递员：张三"_s << false << true << false;
    QTest::newRow("bare 已签收") << u"已签收"_s << false << true << false;

    // A failure, a refusal, a return: problems, also where 签收 stands beside them.
    QTest::newRow("failed delivery, not signed")
        << u"派件失败，收件人未签收"_s << false << false << true;
    QTest::newRow("not signed, reason given")
        << u"【上海市】快件未签收，原因：收件人不在，将再次派送"_s << false << false << true;
    QTest::newRow("delivery failed") << u"派送失败，电话无人接听"_s << false << false << true;
    QTest::newRow("refused") << u"收件人拒收，快件将退回"_s << false << false << true;
    QTest::newRow("refused to sign") << u"客户拒签"_s << false << false << true;
    QTest::newRow("returned, signed by the sender")
        << u"快件已退回，已签收，签收人：寄件人"_s << false << false << true;
    QTest::newRow("held at the depot") << u"派送异常，滞留网点"_s << false << false << true;
    QTest::newRow("problem parcel") << u"问题件：地址不详"_s << false << false << true;
    QTest::newRow("EMS not delivered")
        << u"您的邮件未妥投，原因：收件人不在"_s << false << false << true;
    QTest::newRow("signing failed") << u"签收失败，请联系快递员"_s << false << false << true;

    // Neither: on the way, at a station, or asking for a signature yet to come.
    QTest::newRow("taken in by a station")
        << u"您的快件已由驿站代收，请及时取件"_s << false << false << false;
    QTest::newRow("put in a locker")
        << u"快件已放入【丰巢】快递柜，请凭取件码取件"_s << false << false << false;
    QTest::newRow("out for delivery, sign then")
        << u"【上海市】派件员：李四 正在为您派件，请保持电话畅通，注意签收"_s << false << false
        << false;
    QTest::newRow("please sign in person")
        << u"快件派送中，请本人签收"_s << false << false << false;
    QTest::newRow("must be signed in person")
        << u"该快件须本人签收，请携带证件"_s << false << false << false;
    QTest::newRow("no signing on behalf") << u"快件不可代签收"_s << false << false << false;
    QTest::newRow("waiting to be signed") << u"快件待签收"_s << false << false << false;
    QTest::newRow("in transit") << u"快件已到达【上海转运中心】"_s << false << false << false;

    QTest::newRow("picked up") << u"【杭州】快递员已揽件"_s << true << false << false;
    QTest::newRow("received by the branch")
        << u"【杭州市】浙江杭州余杭公司 已收件"_s << true << false << false;
    QTest::newRow("waiting for the courier")
        << u"商家已打单，包裹等待揽收"_s << false << false << false;
}

void TestParcelTrack::scanWords()
{
    QFETCH(QString, text);
    QFETCH(bool, pickup);
    QFETCH(bool, delivery);
    QFETCH(bool, problem);
    QCOMPARE(IsPickupScan(text), pickup);
    QCOMPARE(IsDeliveryScan(text), delivery);
    QCOMPARE(IsProblemScan(text), problem);
}

void TestParcelTrack::newestScanByItsTime_data()
{
    QTest::addColumn<QList<TrackScan>>("scans");
    QTest::addColumn<QString>("expected"); // first scan|last scan|last text|state

    const QString failed = u"派件失败，收件人未签收"_s;
    const QString failure = u"2024-03-06 08:00:00|2024-03-06 10:00:00|"_s + failed + u"|问题件"_s;
    QTest::newRow("failure, newest first")
        << scansAt({{10, failed}, {9, u"【上海】派件中"_s}, {8, u"已揽收"_s}}) << failure;
    QTest::newRow("failure, oldest first")
        << scansAt({{8, u"已揽收"_s}, {9, u"【上海】派件中"_s}, {10, failed}}) << failure;
    QTest::newRow("failure, in no order")
        << scansAt({{9, u"【上海】派件中"_s}, {10, failed}, {8, u"已揽收"_s}}) << failure;

    const QString signedFor = u"已签收，签收人：本人"_s;
    const QString delivered =
        u"2024-03-06 08:00:00|2024-03-06 11:00:00|"_s + signedFor + u"|已签收"_s;
    QTest::newRow("delivered, newest first")
        << scansAt({{11, signedFor}, {9, u"到达【上海】"_s}, {8, u"已揽收"_s}}) << delivered;
    QTest::newRow("delivered, oldest first")
        << scansAt({{8, u"已揽收"_s}, {9, u"到达【上海】"_s}, {11, signedFor}}) << delivered;
    QTest::newRow("delivered, then returned")
        << scansAt({{8, u"已揽收"_s}, {9, signedFor}, {10, u"快件已退回"_s}})
        << u"2024-03-06 08:00:00|2024-03-06 10:00:00|快件已退回|问题件"_s;
    QTest::newRow("in transit, oldest first")
        << scansAt({{8, u"【杭州】已收件"_s}, {9, u"到达【上海转运中心】"_s}})
        << u"2024-03-06 08:00:00|2024-03-06 09:00:00|到达【上海转运中心】|运输中"_s;
    QTest::newRow("station note, oldest first")
        << scansAt({{8, u"已揽收"_s}, {12, u"您的快件已由驿站代收，请及时取件"_s}})
        << u"2024-03-06 08:00:00|2024-03-06 12:00:00|您的快件已由驿站代收，请及时取件|运输中"_s;
    QTest::newRow("waiting before the pickup, oldest first")
        << scansAt({{7, u"商家已打单，包裹等待揽收"_s}, {9, u"【杭州】快递员已揽件"_s}})
        << u"2024-03-06 09:00:00|2024-03-06 09:00:00|【杭州】快递员已揽件|已揽收"_s;

    // Scans of one second: the list's direction decides, a problem always wins.
    QTest::newRow("same second, newest first")
        << scansAt({{10, signedFor}, {10, u"【上海】派件中"_s}, {8, u"已揽收"_s}})
        << u"2024-03-06 08:00:00|2024-03-06 10:00:00|"_s + signedFor + u"|已签收"_s;
    QTest::newRow("same second, oldest first")
        << scansAt({{8, u"已揽收"_s}, {10, u"【上海】派件中"_s}, {10, signedFor}})
        << u"2024-03-06 08:00:00|2024-03-06 10:00:00|"_s + signedFor + u"|已签收"_s;
    QTest::newRow("same second as a failure, failure listed first")
        << scansAt({{10, failed}, {10, signedFor}, {8, u"已揽收"_s}}) << failure;
    QTest::newRow("same second as a failure, failure listed last")
        << scansAt({{10, signedFor}, {10, failed}, {8, u"已揽收"_s}}) << failure;
    QTest::newRow("every scan of one second: newest first")
        << scansAt({{8, u"到达【上海】"_s}, {8, u"已揽收"_s}})
        << u"2024-03-06 08:00:00|2024-03-06 08:00:00|到达【上海】|运输中"_s;
}

void TestParcelTrack::newestScanByItsTime()
{
    QFETCH(QList<TrackScan>, scans);
    QFETCH(QString, expected);
    QCOMPARE(summary(scans), expected);
    // Never a pickup after the last scan.
    const QStringList parts = summary(scans).split(u'|');
    QVERIFY(parts.at(0) <= parts.at(1));
}

void TestParcelTrack::longScanTextIsKeptCut()
{
    const QString megabyte = u"已签收，签收人：本人"_s + QString(1 << 20, u'x');
    TrackReading reading;
    reading.outcome = TrackReading::Outcome::Read;
    reading.scans = scansAt({{8, megabyte}});
    const ParcelTrack track = SummarizeTrack({u"701"_s, {}, u"YT701"_s}, reading, readTime);
    QCOMPARE(track.lastScanText.size(), ParcelTrack::lastScanTextLength);
    QVERIFY(megabyte.startsWith(track.lastScanText.chopped(1)));
    QVERIFY(track.lastScanText.endsWith(u'…'));
    QCOMPARE(track.state, u"已签收"_s);

    // A character beyond the basic plane at the cut stays whole or goes whole.
    reading.scans = scansAt({{8, QString(ParcelTrack::lastScanTextLength - 2, u'a') + u"😀😀"_s}});
    const QString kept = SummarizeTrack({u"701"_s, {}, u"YT701"_s}, reading, readTime).lastScanText;
    QVERIFY(kept.size() <= ParcelTrack::lastScanTextLength);
    QVERIFY(!kept.chopped(1).back().isHighSurrogate());

    // A text of the whole length is kept as it is.
    const QString whole(ParcelTrack::lastScanTextLength, u'a');
    reading.scans = scansAt({{8, whole}});
    QCOMPARE(SummarizeTrack({u"701"_s, {}, u"YT701"_s}, reading, readTime).lastScanText, whole);
}

void TestParcelTrack::storedDeliveryMustBeProven_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("proven");

    QTest::newRow("delivered, its scan says so")
        << u"已签收"_s << u"已签收，签收人：本人"_s << u"已签收"_s;
    QTest::newRow("kept delivered, its scan a failure")
        << u"已签收"_s << u"派件失败，收件人未签收"_s << u"问题件"_s;
    QTest::newRow("kept delivered, its scan a station's")
        << u"已签收"_s << u"您的快件已由驿站代收"_s << u"运输中"_s;
    QTest::newRow("kept delivered without a text") << u"已签收"_s << QString() << u"运输中"_s;
    QTest::newRow("in transit") << u"运输中"_s << u"到达【上海】"_s << u"运输中"_s;
    QTest::newRow("not picked up") << u"未揽收"_s << QString() << u"未揽收"_s;
}

void TestParcelTrack::storedDeliveryMustBeProven()
{
    QFETCH(QString, state);
    QFETCH(QString, text);
    QFETCH(QString, proven);
    ParcelTrack track;
    track.state = state;
    track.lastScanText = text;
    QCOMPARE(ProvenTrackState(track), proven);
    QCOMPARE(IsFinalTrack(track), proven == u"已签收"_s);
}

QTEST_GUILESS_MAIN(TestParcelTrack)
#include "tst_parceltrack.moc"
