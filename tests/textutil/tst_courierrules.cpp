#include "textutil/courierrules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The couriers' waybill patterns: the shipped table with its own samples, the one normal form of a
// waybill, and what a broken table leaves usable.
class TestCourierRules : public QObject
{
    Q_OBJECT

private slots:
    void shippedSamples();
    void normalize_data();
    void normalize();
    void check_data();
    void check();
    void brokenEntries_data();
    void brokenEntries();
    void unreadableFile();
    void lookAlikesOfOverlappingPatterns();
    void thousandCouriers();
};

namespace {

const CourierRules &shipped()
{
    static const CourierRules rules = CourierRules::load(QStringLiteral(DORRIK_SHIPPED_COURIERS));
    return rules;
}

} // namespace

void TestCourierRules::shippedSamples()
{
    const CourierRules &rules = shipped();
    QCOMPARE(rules.problems(), QStringList());
    // The couriers sellers use most are all checked.
    for (const QString &company :
         {u"顺丰速运"_s, u"中通快递"_s, u"圆通速递"_s, u"韵达快递"_s, u"申通快递"_s, u"极兔速递"_s,
          u"EMS"_s, u"中国邮政"_s, u"京东快递"_s, u"德邦物流"_s, u"百世汇通"_s})
        QVERIFY2(rules.ruleCount(company) > 0, qPrintable(company));
    for (const CourierRule &courier : rules.couriers()) {
        const QString &name = courier.names.first();
        QVERIFY2(!courier.mustMatch.isEmpty() && !courier.mustNotMatch.isEmpty(), qPrintable(name));
        for (const QString &sample : courier.mustMatch) {
            QVERIFY2(rules.check(name, sample).verdict == WaybillCheck::Verdict::Fits,
                     qPrintable(name + u' ' + sample));
        }
        for (const QString &sample : courier.mustNotMatch) {
            QVERIFY2(rules.check(name, sample).verdict == WaybillCheck::Verdict::Mismatch,
                     qPrintable(name + u' ' + sample));
        }
    }
}

void TestCourierRules::normalize_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("normalized");

    QTest::newRow("plain stays") << u"YT1234567890123"_s << u"YT1234567890123"_s;
    QTest::newRow("blanks at the ends and inside")
        << u" \t75 3123 4567 8901\r\n"_s << u"75312345678901"_s;
    QTest::newRow("full-width digits, letters and blank")
        << u"ＹＴ１２３４　５６７８９０１２３"_s << u"YT1234567890123"_s;
    QTest::newRow("dashes, full-width and long")
        << u"DPK-2000－1234—5678"_s << u"DPK200012345678"_s;
    QTest::newRow("lower case") << u"sf1234567890123"_s << u"SF1234567890123"_s;
    QTest::newRow("a letter O stays a letter") << u"7531234567890o"_s << u"7531234567890O"_s;
    QTest::newRow("other punctuation stays") << u"O'Hara.1"_s << u"O'HARA.1"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestCourierRules::normalize()
{
    QFETCH(QString, typed);
    QFETCH(QString, normalized);
    QCOMPARE(NormalizeWaybill(typed), normalized);
    QCOMPARE(NormalizeWaybill(normalized), normalized);
}

void TestCourierRules::check_data()
{
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("waybill");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("normalized");
    QTest::addColumn<QStringList>("lookAlikes");

    const int fits = int(WaybillCheck::Verdict::Fits);
    const int mismatch = int(WaybillCheck::Verdict::Mismatch);
    const int notChecked = int(WaybillCheck::Verdict::NotChecked);
    QTest::newRow("fits") << u"中通快递"_s << u"75312345678901"_s << fits << u"75312345678901"_s
                          << QStringList();
    QTest::newRow("fits once typed plainly") << u"圆通速递"_s << u" yt 1234-5678-9012-3 "_s << fits
                                             << u"YT1234567890123"_s << QStringList();
    QTest::newRow("another name of the courier")
        << u"圆通"_s << u"YT1234567890123"_s << fits << u"YT1234567890123"_s << QStringList();
    QTest::newRow("the company name is trimmed")
        << u" 中通快递 "_s << u"75312345678901"_s << fits << u"75312345678901"_s << QStringList();
    QTest::newRow("a 圆通 number under 中通") << u"中通快递"_s << u"YT1234567890123"_s << mismatch
                                              << u"YT1234567890123"_s << QStringList{u"圆通速递"_s};
    QTest::newRow("a digit missing fits nobody")
        << u"中通快递"_s << u"7531234567890"_s << mismatch << u"7531234567890"_s << QStringList();
    QTest::newRow("a letter O for a zero")
        << u"中通快递"_s << u"753123456789O1"_s << mismatch << u"753123456789O1"_s << QStringList();
    QTest::newRow("a number copied twice")
        << u"中通快递"_s << u"75312345678901 75312345678901"_s << mismatch
        << u"7531234567890175312345678901"_s << QStringList();
    QTest::newRow("a number two couriers' patterns take names both")
        << u"顺丰速运"_s << u"EA123456789CN"_s << mismatch << u"EA123456789CN"_s
        << QStringList{u"EMS"_s, u"中国邮政"_s};
    QTest::newRow("a company without rules is not checked")
        << u"天天快递"_s << u"whatever 1"_s << notChecked << u"WHATEVER1"_s << QStringList();
    QTest::newRow("no waybill is not checked")
        << u"中通快递"_s << u"  "_s << notChecked << QString() << QStringList();
}

void TestCourierRules::check()
{
    QFETCH(QString, company);
    QFETCH(QString, waybill);
    QFETCH(int, verdict);
    QFETCH(QString, normalized);
    QFETCH(QStringList, lookAlikes);

    const WaybillCheck result = shipped().check(company, waybill);
    QCOMPARE(int(result.verdict), verdict);
    QCOMPARE(result.waybill, normalized);
    QCOMPARE(result.lookAlikes, lookAlikes);
}

void TestCourierRules::brokenEntries_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("problem");

    QTest::newRow("a pattern that does not compile")
        << R"({"names": ["坏快递"], "patterns": ["(\\d+"], "mustMatch": [], "mustNotMatch": []})"_ba
        << u"couriers.json 坏快递: 规则 (\\d+ 无效"_s;
    QTest::newRow("a sample its patterns refuse")
        << R"({"names": ["坏快递"], "patterns": ["B\\d{3}"], "mustMatch": ["B12"]})"_ba
        << u"couriers.json 坏快递: 样例 B12 不符合规则"_s;
    QTest::newRow("a wrong number its patterns take")
        << R"({"names": ["坏快递"], "patterns": ["B\\d+"], "mustNotMatch": ["b-12"]})"_ba
        << u"couriers.json 坏快递: 样例 b-12 不应符合规则"_s;
    QTest::newRow("no name") << R"({"patterns": ["B\\d+"]})"_ba
                             << u"couriers.json : 没有快递公司名称"_s;
}

void TestCourierRules::brokenEntries()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, problem);

    // The broken entry is left out; the good one beside it is used.
    const CourierRules rules = CourierRules::fromJson(
        R"({"couriers": [)"_ba + entry +
        R"(, {"names": ["好快递"], "patterns": ["G\\d{3}"], "mustMatch": ["G123"]}]})"_ba);
    QCOMPARE(rules.problems().size(), 1);
    QVERIFY2(rules.problems().first().startsWith(problem), qPrintable(rules.problems().first()));
    QCOMPARE(rules.couriers().size(), 1);
    QCOMPARE(rules.ruleCount(u"坏快递"_s), 0);
    QCOMPARE(int(rules.check(u"坏快递"_s, u"B123"_s).verdict),
             int(WaybillCheck::Verdict::NotChecked));
    QCOMPARE(int(rules.check(u"好快递"_s, u"G12"_s).verdict), int(WaybillCheck::Verdict::Mismatch));
}

void TestCourierRules::unreadableFile()
{
    // Without its table the program checks nothing, and says why.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const CourierRules missing = CourierRules::load(dir.filePath(u"couriers.json"_s));
    QCOMPARE(missing.couriers().size(), 0);
    QCOMPARE(missing.problems().size(), 1);
    QVERIFY(missing.problems().first().contains(u"无法打开"_s));
    QCOMPARE(int(missing.check(u"中通快递"_s, u"YT1234567890123"_s).verdict),
             int(WaybillCheck::Verdict::NotChecked));

    const CourierRules garbled = CourierRules::fromJson("{\"couriers\": [");
    QCOMPARE(garbled.couriers().size(), 0);
    QCOMPARE(garbled.problems().size(), 1);
    QVERIFY(garbled.problems().first().startsWith(u"couriers.json 无法读取"_s));
}

void TestCourierRules::lookAlikesOfOverlappingPatterns()
{
    // Groups inside the patterns, couriers that share numbers, and one without patterns.
    const CourierRules rules = CourierRules::fromJson(R"({"couriers": [
        {"names": ["甲快递"], "patterns": ["(A)(\\d)\\d{3}", "B\\d{4}"]},
        {"names": ["乙快递"], "patterns": []},
        {"names": ["丙快递"], "patterns": ["((A|C)\\d)\\d{3}"]},
        {"names": ["丁快递"], "patterns": ["C\\d{4}"]},
        {"names": ["戊快递"], "patterns": ["[A-C]1234"]}]})"_ba);
    QCOMPARE(rules.problems(), QStringList());
    QCOMPARE(rules.couriersFitting(u"A1234"_s),
             (QStringList{u"甲快递"_s, u"丙快递"_s, u"戊快递"_s}));
    QCOMPARE(rules.couriersFitting(u"A9999"_s), (QStringList{u"甲快递"_s, u"丙快递"_s}));
    QCOMPARE(rules.couriersFitting(u"B1234"_s), (QStringList{u"甲快递"_s, u"戊快递"_s}));
    QCOMPARE(rules.couriersFitting(u"C1234"_s),
             (QStringList{u"丙快递"_s, u"丁快递"_s, u"戊快递"_s}));
    QCOMPARE(rules.couriersFitting(u"C0000"_s), (QStringList{u"丙快递"_s, u"丁快递"_s}));
    QCOMPARE(rules.couriersFitting(u"D1234"_s), QStringList());
    QCOMPARE(rules.couriersFitting(QString()), QStringList());
}

void TestCourierRules::thousandCouriers()
{
    // Far more couriers than one expression holds: every one is found by its own numbers only.
    constexpr int count = 1000;
    const auto code = [](int k) { return u"Q%1"_s.arg(k, 4, 10, QChar(u'0')); };
    QJsonArray couriers;
    for (int k = 0; k < count; ++k) {
        const QString name = u"快递%1"_s.arg(k);
        couriers.append(QJsonObject{
            {u"names"_s, QJsonArray{name, QString(name + u"速运"_s)}},
            {u"patterns"_s,
             QJsonArray{QString(code(k) + u"\\d{10}"_s), QString(u'(' + code(k) + u")8\\d{12}"_s)}},
            {u"mustMatch"_s,
             QJsonArray{QString(code(k) + u"1234567890"_s), QString(code(k) + u"8123456789012"_s)}},
            {u"mustNotMatch"_s, QJsonArray{QString(code(k) + u"123456789"_s)}}});
    }
    const CourierRules rules =
        CourierRules::fromJson(QJsonDocument(QJsonObject{{u"couriers"_s, couriers}}).toJson());
    QCOMPARE(rules.problems(), QStringList());
    QCOMPARE(rules.couriers().size(), count);
    for (int k = 0; k < count; ++k) {
        const QString name = u"快递%1"_s.arg(k);
        QCOMPARE(rules.couriersFitting(code(k) + u"1234567890"_s), QStringList{name});
        QCOMPARE(rules.couriersFitting(code(k) + u"8123456789012"_s), QStringList{name});
        QCOMPARE(int(rules.check(name + u"速运"_s, code(k) + u"123456789"_s).verdict),
                 int(WaybillCheck::Verdict::Mismatch));
    }
    QCOMPARE(rules.couriersFitting(u"Q10001234567890"_s), QStringList());
}

QTEST_APPLESS_MAIN(TestCourierRules)
#include "tst_courierrules.moc"
