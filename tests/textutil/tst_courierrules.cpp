#include "textutil/courierrules.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

// The couriers' waybill patterns: the shipped table with its own samples, the one normal form of a
// waybill, and what a broken table leaves usable.
class TestCourierRules : public QObject
{
    Q_OBJECT

private slots:
    void shippedSamples();
    void shippedNumbers_data();
    void shippedNumbers();
    void normalize_data();
    void normalize();
    void check_data();
    void check();
    void brokenEntries_data();
    void brokenEntries();
    void builtInIsTheShippedTable();
    void unusableFile_data();
    void unusableFile();
    void refusedEntriesFallBack();
    void overlappingCouriersBothRefused();
    void secondEntryOfANameRefused();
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
        // Every pattern has a number that confirms it.
        for (const QString &pattern : courier.patterns) {
            const QRegularExpression whole(QRegularExpression::anchoredPattern(pattern));
            QVERIFY2(std::any_of(courier.mustMatch.cbegin(), courier.mustMatch.cend(),
                                 [&](const QString &sample) {
                                     return whole.match(NormalizeWaybill(sample)).hasMatch();
                                 }),
                     qPrintable(name + u' ' + pattern));
        }
    }
}

void TestCourierRules::shippedNumbers_data()
{
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("waybill");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<QStringList>("lookAlikes"); // of a misfit

    // Numbers of every current form of each courier, as real waybills are: the public tables'
    // own test numbers where they have them, and numbers of the same form.
    const auto fit = [](const char *row, const QString &company, const QString &waybill) {
        QTest::newRow(row) << company << waybill << true << QStringList();
    };
    const auto misfit = [](const char *row, const QString &company, const QString &waybill,
                           const QStringList &lookAlikes = {}) {
        QTest::newRow(row) << company << waybill << false << lookAlikes;
    };
    const QString sf = u"顺丰速运"_s, zto = u"中通快递"_s, yto = u"圆通速递"_s,
                  yunda = u"韵达快递"_s, sto = u"申通快递"_s, jt = u"极兔速递"_s, ems = u"EMS"_s,
                  post = u"中国邮政"_s, jd = u"京东快递"_s, deppon = u"德邦物流"_s,
                  best = u"百世汇通"_s;

    fit("顺丰 SF and 13 digits", sf, u"SF1385628716739"_s);
    fit("顺丰 SF and 13 digits 2", sf, u"SF1402398817345"_s);
    fit("顺丰 SF and 13 digits 3", sf, u"SF1309552047186"_s);
    fit("顺丰 SF and 13 digits 4", sf, u"SF1460027381955"_s);
    fit("顺丰 typed with blanks", sf, u"sf 1417 3388 2406 1"_s);
    misfit("顺丰 a digit short", sf, u"SF138562871673"_s);
    misfit("顺丰 a 圆通 number", sf, u"YT8962646785389"_s, {yto});

    fit("中通 73", zto, u"73610555582883"_s);
    fit("中通 78", zto, u"78636098066239"_s);
    fit("中通 75", zto, u"75318204661952"_s);
    fit("中通 76", zto, u"76402913358470"_s);
    fit("中通 74", zto, u"74015528836912"_s);
    fit("中通 typed with blanks", zto, u"73 1205 8864 0193"_s);
    misfit("中通 a digit short", zto, u"7361055558288"_s);
    misfit("中通 a 申通 number", zto, u"773277027280336"_s, {sto});

    fit("圆通 YT and 13 digits", yto, u"YT8962646785389"_s);
    fit("圆通 YT and 13 digits 2", yto, u"YT7512093384216"_s);
    fit("圆通 YT and 13 digits 3", yto, u"YT4605228173953"_s);
    fit("圆通 YT and 13 digits 4", yto, u"YT3120558749026"_s);
    fit("圆通 YT and 13 digits 5", yto, u"YT6658201943375"_s);
    misfit("圆通 a digit short", yto, u"YT896264678538"_s);
    misfit("圆通 a 极兔 number", yto, u"JT5261988016578"_s, {jt});

    fit("韵达 15 digits, 46", yunda, u"463431409940372"_s);
    fit("韵达 15 digits, 43", yunda, u"432895069186308"_s);
    fit("韵达 15 digits, 43 again", yunda, u"431827560934172"_s);
    fit("韵达 15 digits, 31", yunda, u"312569804371526"_s);
    fit("韵达 13 digits, 43", yunda, u"4301928465071"_s);
    fit("韵达 13 digits, 31", yunda, u"3100458812936"_s);
    fit("韵达 13 digits, 33", yunda, u"3302718846105"_s);
    fit("韵达 13 digits, 46", yunda, u"4612058837924"_s);
    fit("韵达 13 digits, 53", yunda, u"5301156237108"_s);
    fit("韵达 13 digits, 54", yunda, u"5428830167249"_s);
    misfit("韵达 15 digits a digit short", yunda, u"46343140994037"_s);
    misfit("韵达 13 digits a digit short", yunda, u"430192846507"_s);
    misfit("韵达 53 a digit short", yunda, u"530115623710"_s);
    misfit("韵达 a 申通 number", yunda, u"773277027280336"_s, {sto});
    misfit("韵达 an EMS number", yunda, u"5021846397065"_s, {ems});

    fit("申通 77 and 13 digits", sto, u"773277027280336"_s);
    fit("申通 77 and 13 digits 2", sto, u"773195402683317"_s);
    fit("申通 77 and 13 digits 3", sto, u"773055182469031"_s);
    fit("申通 77 and 11 digits", sto, u"7712583094617"_s);
    fit("申通 12 digits, 268", sto, u"268105512487"_s);
    fit("申通 12 digits, 888", sto, u"888302715946"_s);
    fit("申通 12 digits, 368", sto, u"368920174653"_s);
    misfit("申通 15 digits a digit short", sto, u"77327702728033"_s);
    misfit("申通 13 digits a digit short", sto, u"771258309461"_s);
    misfit("申通 12 digits a digit short", sto, u"26810551248"_s);
    misfit("申通 a 韵达 number", sto, u"463431409940372"_s, {yunda});
    misfit("申通 a 中通 number", sto, u"73610555582883"_s, {zto});

    fit("极兔 JT and 13 digits", jt, u"JT5261988016578"_s);
    fit("极兔 JT and 13 digits 2", jt, u"JT0006968326954"_s);
    fit("极兔 JT and 13 digits 3", jt, u"JT3108447129650"_s);
    fit("极兔 JT and 13 digits 4", jt, u"JT2400519863374"_s);
    fit("极兔 JT and 13 digits 5", jt, u"JT1209837745061"_s);
    misfit("极兔 a digit short", jt, u"JT526198801657"_s);
    misfit("极兔 a 圆通 number", jt, u"YT8962646785389"_s, {yto});

    fit("EMS 12 and 11 digits", ems, u"1207119765021"_s);
    fit("EMS 11 and 11 digits", ems, u"1104536287915"_s);
    fit("EMS 10 and 11 digits", ems, u"1016837240593"_s);
    fit("EMS 50 and 11 digits", ems, u"5021846397065"_s);
    fit("EMS 51 and 11 digits", ems, u"5107382941650"_s);
    fit("EMS international", ems, u"EA123456785CN"_s);
    fit("EMS international 2", ems, u"EE402153861CN"_s);
    misfit("EMS a digit short", ems, u"120711976502"_s);
    misfit("EMS international a digit short", ems, u"EA12345678CN"_s);
    misfit("EMS a 中国邮政 number", ems, u"9889510569807"_s, {post});
    misfit("EMS a registered letter", ems, u"RR309172540CN"_s, {post});

    fit("中国邮政 98", post, u"9889510569807"_s);
    fit("中国邮政 98 again", post, u"9872106435218"_s);
    fit("中国邮政 99", post, u"9931586204713"_s);
    fit("中国邮政 96", post, u"9612048837520"_s);
    fit("中国邮政 registered", post, u"RR309172540CN"_s);
    fit("中国邮政 parcel", post, u"CP061347289CN"_s);
    fit("中国邮政 small packet", post, u"LK294703615CN"_s);
    misfit("中国邮政 a digit short", post, u"988951056980"_s);
    misfit("中国邮政 international a digit short", post, u"RR30917254CN"_s);
    misfit("中国邮政 an EMS number", post, u"1207119765021"_s, {ems});
    misfit("中国邮政 an EMS international number", post, u"EA123456785CN"_s, {ems});

    fit("京东 JDX0", jd, u"JDX024407261700"_s);
    fit("京东 JDVA", jd, u"JDVA12856043917"_s);
    fit("京东 JDVB", jd, u"JDVB07315296481"_s);
    fit("京东 JDAZ", jd, u"JDAZ31508846273"_s);
    fit("京东 JD00", jd, u"JD0012856043917"_s);
    misfit("京东 a digit short", jd, u"JDX02440726170"_s);
    misfit("京东 a 极兔 number", jd, u"JT5261988016578"_s, {jt});

    fit("德邦 DPK and 12 digits", deppon, u"DPK202252612836"_s);
    fit("德邦 DPK and 12 digits 2", deppon, u"DPK364112047425"_s);
    fit("德邦 DPK and 12 digits 3", deppon, u"DPK360155274189"_s);
    fit("德邦 DPK and 12 digits 4", deppon, u"DPK210983366402"_s);
    fit("德邦 typed with dashes", deppon, u"dpk-3875-2001-4639"_s);
    misfit("德邦 a digit short", deppon, u"DPK20225261283"_s);
    misfit("德邦 a 顺丰 number", deppon, u"SF1385628716739"_s, {sf});

    fit("百世 A and 12 digits", best, u"A306218475931"_s);
    fit("百世 A and 12 digits 2", best, u"A128045593716"_s);
    fit("百世 55 and 12 digits", best, u"55709134268105"_s);
    fit("百世 51 and 12 digits", best, u"51032876419254"_s);
    fit("百世 50 and 12 digits", best, u"50184263071592"_s);
    misfit("百世 A a digit short", best, u"A30621847593"_s);
    misfit("百世 55 a digit short", best, u"5570913426810"_s, {yunda});
    misfit("百世 a 中通 number", best, u"73610555582883"_s, {zto});
}

void TestCourierRules::shippedNumbers()
{
    QFETCH(QString, company);
    QFETCH(QString, waybill);
    QFETCH(bool, fits);
    QFETCH(QStringList, lookAlikes);

    const WaybillCheck result = shipped().check(company, waybill);
    QCOMPARE(int(result.verdict),
             int(fits ? WaybillCheck::Verdict::Fits : WaybillCheck::Verdict::Mismatch));
    QCOMPARE(result.lookAlikes, lookAlikes);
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
    QTest::newRow("an EMS number under 中国邮政") << u"中国邮政"_s << u"EA123456785CN"_s << mismatch
                                                  << u"EA123456785CN"_s << QStringList{u"EMS"_s};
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
    QTest::newRow("a pattern that fits anything")
        << R"({"names": ["坏快递"], "patterns": ["B\\d{3}", ".*"], "mustMatch": ["B123"]})"_ba
        << u"couriers.json 坏快递: 规则 .* 什么单号都符合, 连 X 也符合"_s;
    QTest::newRow("a pattern that fits any digits")
        << R"({"names": ["坏快递"], "patterns": ["\\d+"]})"_ba
        << u"couriers.json 坏快递: 规则 \\d+ 什么单号都符合, 连 0 也符合"_s;
    QTest::newRow("a pattern that fits a short number")
        << R"({"names": ["坏快递"], "patterns": ["\\d{2,5}"]})"_ba
        << u"couriers.json 坏快递: 规则 \\d{2,5} 什么单号都符合, 连 123 也符合"_s;
    QTest::newRow("a pattern that fits a dot")
        << R"({"names": ["坏快递"], "patterns": ["[^0-9A-Z]"]})"_ba
        << u"couriers.json 坏快递: 规则 [^0-9A-Z] 什么单号都符合, 连 . 也符合"_s;
    QTest::newRow("a pattern that fits thirty digits")
        << R"({"names": ["坏快递"], "patterns": ["\\d{20,}"]})"_ba
        << u"couriers.json 坏快递: 规则 \\d{20,} 什么单号都符合, 连 "
           u"123456789012345678901234567890 也符合"_s;
    QTest::newRow("a pattern that takes another courier's sample")
        << R"({"names": ["坏快递"], "patterns": ["[A-Z]\\d{3}"], "mustMatch": ["B123"]})"_ba
        << u"couriers.json 坏快递: 规则也符合 好快递 的样例 G123"_s;
    QTest::newRow("an entry that is not an object")
        << R"("中通快递")"_ba << u"couriers.json : 没有快递公司名称"_s;
    QTest::newRow("a pattern that closes its group")
        << R"({"names": ["坏快递"], "patterns": ["B\\d{3})|(?:G"]})"_ba
        << u"couriers.json 坏快递: 规则 B\\d{3})|(?:G 无效"_s;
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

void TestCourierRules::builtInIsTheShippedTable()
{
    const CourierRules &own = CourierRules::builtIn();
    QCOMPARE(own.problems(), QStringList());
    QCOMPARE(own.couriers().size(), shipped().couriers().size());
    for (qsizetype k = 0; k < own.couriers().size(); ++k) {
        QCOMPARE(own.couriers().at(k).names, shipped().couriers().at(k).names);
        QCOMPARE(own.couriers().at(k).patterns, shipped().couriers().at(k).patterns);
    }
}

void TestCourierRules::unusableFile_data()
{
    QTest::addColumn<QByteArray>("content"); // a folder stands there when null
    QTest::addColumn<QString>("reason");

    QFile file(QStringLiteral(DORRIK_SHIPPED_COURIERS));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();

    QTest::newRow("missing") << QByteArray("-") << u"无法打开"_s;
    QTest::newRow("a folder in its place") << QByteArray() << u"无法"_s;
    QTest::newRow("cut short in the middle") << whole.left(whole.size() / 2) << u"无法读取"_s;
    QTest::newRow("cut short before its last brace")
        << whole.left(whole.lastIndexOf('}')) << u"无法读取"_s;
    QTest::newRow("empty") << QByteArray("") << u"无法读取"_s;
    QTest::newRow("invalid JSON") << R"({"couriers": [{"names": ["中通快递"],}]})"_ba
                                  << u"无法读取"_s;
    QTest::newRow("written in another charset")
        << QByteArray("{\"couriers\": [{\"names\": [\"\xD6\xD0\xCD\xA8\"]}]}") << u"无法读取"_s;
    QTest::newRow("no couriers") << R"({"about": "waybill patterns"})"_ba
                                 << u"没有快递公司的规则"_s;
    QTest::newRow("an empty list") << R"({"couriers": []})"_ba << u"没有快递公司的规则"_s;
    QTest::newRow("a list of its own")
        << R"([{"names": ["中通快递"]}])"_ba << u"没有快递公司的规则"_s;
}

void TestCourierRules::unusableFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);

    // A file the program cannot use leaves it with its own table, and says which file and why.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"couriers.json"_s);
    if (content.isNull()) {
        QVERIFY(QDir(dir.path()).mkdir(u"couriers.json"_s));
    } else if (content != "-") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }
    const CourierRules rules = CourierRules::load(path);
    QCOMPARE(rules.problems().size(), 1);
    const QString &problem = rules.problems().first();
    QVERIFY2(problem.contains(path) && problem.contains(reason) &&
                 problem.endsWith(u"改用程序自带的运单号规则"_s),
             qPrintable(problem));
    QCOMPARE(rules.couriers().size(), CourierRules::builtIn().couriers().size());
    QCOMPARE(int(rules.check(u"中通快递"_s, u"7361055558288"_s).verdict),
             int(WaybillCheck::Verdict::Mismatch));
    QCOMPARE(int(rules.check(u"韵达快递"_s, u"463431409940372"_s).verdict),
             int(WaybillCheck::Verdict::Fits));

    // Read without a stand-in, nothing is checked.
    if (!content.isNull() && content != "-") {
        const CourierRules alone = CourierRules::fromJson(content);
        QCOMPARE(alone.couriers().size(), 0);
        QCOMPARE(alone.problems().size(), 1);
        QVERIFY(alone.problems().first().startsWith(u"couriers.json 无法读取"_s));
    }
}

void TestCourierRules::refusedEntriesFallBack()
{
    // The shipped table with a 中通 entry that takes anything, a 顺丰 entry whose samples fail,
    // a second 圆通 entry that would take 中通's numbers, and a courier of the seller's own whose
    // entry is broken: the program's own 中通 and 顺丰 stand in, the first 圆通 stays.
    QFile file(QStringLiteral(DORRIK_SHIPPED_COURIERS));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
    QJsonArray couriers = table.value(u"couriers").toArray();
    for (qsizetype k = 0; k < couriers.size(); ++k) {
        QJsonObject courier = couriers.at(k).toObject();
        const QString name = courier.value(u"names").toArray().first().toString();
        if (name == u"中通快递")
            courier.insert(u"patterns"_s, QJsonArray{u".*"_s});
        else if (name == u"顺丰速运")
            courier.insert(u"mustMatch"_s, QJsonArray{u"SF12345"_s});
        couriers[k] = courier;
    }
    couriers.append(QJsonObject{{u"names"_s, QJsonArray{u"圆通"_s}},
                                {u"patterns"_s, QJsonArray{u"7\\d{13}"_s}},
                                {u"mustMatch"_s, QJsonArray{u"73610555582883"_s}}});
    couriers.append(QJsonObject{{u"names"_s, QJsonArray{u"天天快递"_s}},
                                {u"patterns"_s, QJsonArray{u"TT(\\d{3}"_s}}});
    table.insert(u"couriers"_s, couriers);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"couriers.json"_s);
    QFile written(path);
    QVERIFY(written.open(QIODevice::WriteOnly));
    QVERIFY(written.write(QJsonDocument(table).toJson()) > 0);
    written.close();

    const CourierRules rules = CourierRules::load(path);
    QCOMPARE(rules.problems().size(), 4);
    QVERIFY2(rules.problems().at(0).startsWith(path + u" 顺丰速运: 样例 SF12345 不符合规则"_s) &&
                 rules.problems().at(0).endsWith(u", 改用程序自带的规则"_s),
             qPrintable(rules.problems().at(0)));
    QVERIFY2(rules.problems().at(1).startsWith(path + u" 中通快递: 规则 .* 什么单号都符合"_s) &&
                 rules.problems().at(1).endsWith(u", 改用程序自带的规则"_s),
             qPrintable(rules.problems().at(1)));
    QCOMPARE(rules.problems().at(2), path + u" 圆通: 名称 圆通 在前面已有规则, 这一条不用"_s);
    QVERIFY2(rules.problems().at(3).startsWith(path + u" 天天快递: 规则 TT(\\d{3} 无效"_s) &&
                 rules.problems().at(3).endsWith(u", 不检查这家快递公司的运单号"_s),
             qPrintable(rules.problems().at(3)));

    QCOMPARE(rules.couriers().size(), CourierRules::builtIn().couriers().size());
    const auto verdict = [&](const QString &company, const QString &waybill) {
        return rules.check(company, waybill).verdict;
    };
    QCOMPARE(verdict(u"中通"_s, u"7361055558288"_s), WaybillCheck::Verdict::Mismatch);
    QCOMPARE(verdict(u"中通快递"_s, u"73610555582883"_s), WaybillCheck::Verdict::Fits);
    QCOMPARE(verdict(u"顺丰"_s, u"SF1385628716739"_s), WaybillCheck::Verdict::Fits);
    QCOMPARE(verdict(u"圆通"_s, u"73610555582883"_s), WaybillCheck::Verdict::Mismatch);
    QCOMPARE(verdict(u"天天快递"_s, u"TT123"_s), WaybillCheck::Verdict::NotChecked);
    QCOMPARE(rules.couriersFitting(u"73610555582883"_s), QStringList{u"中通快递"_s});
}

void TestCourierRules::overlappingCouriersBothRefused()
{
    // Each takes the other's numbers: neither can tell a misfit, and the third stays.
    const CourierRules rules = CourierRules::fromJson(R"({"couriers": [
        {"names": ["甲快递"], "patterns": ["A\\d{3}"], "mustMatch": ["A123"]},
        {"names": ["乙快递"], "patterns": ["A[1-9]\\d{2}"], "mustMatch": ["a-999"]},
        {"names": ["丙快递"], "patterns": ["C\\d{3}"], "mustMatch": ["C123"]}]})"_ba);
    QCOMPARE(rules.problems(),
             (QStringList{u"couriers.json 甲快递: 规则也符合 乙快递 的样例 a-999, "
                          u"不检查这家快递公司的运单号"_s,
                          u"couriers.json 乙快递: 规则也符合 甲快递 的样例 A123, "
                          u"不检查这家快递公司的运单号"_s}));
    QCOMPARE(rules.couriers().size(), 1);
    QCOMPARE(rules.couriers().first().names, QStringList{u"丙快递"_s});
}

void TestCourierRules::secondEntryOfANameRefused()
{
    // The first entry of a name stays, with all its names; the second is not used at all.
    const CourierRules rules = CourierRules::fromJson(R"({"couriers": [
        {"names": [" 甲快递 ", "甲", "甲"], "patterns": ["A\\d{3}"], "mustMatch": ["A123"]},
        {"names": ["乙快递", "甲"], "patterns": ["B\\d{3}"], "mustMatch": ["B123"]}]})"_ba);
    QCOMPARE(rules.problems(),
             QStringList{u"couriers.json 乙快递: 名称 甲 在前面已有规则, 这一条不用"_s});
    QCOMPARE(rules.couriers().size(), 1);
    QCOMPARE(rules.couriers().first().names, (QStringList{u"甲快递"_s, u"甲"_s}));
    QCOMPARE(int(rules.check(u"甲"_s, u"A123"_s).verdict), int(WaybillCheck::Verdict::Fits));
    QCOMPARE(int(rules.check(u"甲"_s, u"B123"_s).verdict), int(WaybillCheck::Verdict::Mismatch));
    QCOMPARE(int(rules.check(u"乙快递"_s, u"A123"_s).verdict),
             int(WaybillCheck::Verdict::NotChecked));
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
