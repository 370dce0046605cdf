#include "textutil/patternstarts.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

// The literal starts of the couriers' patterns: what the analysis follows, where it stops, and
// that every string a pattern matches begins with one of its starts.
class TestPatternStarts : public QObject
{
    Q_OBJECT

private slots:
    void starts_data();
    void starts();
};

void TestPatternStarts::starts_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("expected"); // empty: no known start
    QTest::addColumn<QStringList>("matches");  // strings the pattern matches whole

    const auto digitsAfter = [](const QString &before) {
        QStringList starts;
        for (char16_t digit = u'0'; digit <= u'9'; ++digit)
            starts.append(before + QChar(digit));
        return starts;
    };
    QTest::newRow("letters, then digits")
        << u"SF\\d{13}"_s << digitsAfter(u"SF"_s) << QStringList{u"SF1385628716739"_s};
    QTest::newRow("a whole literal")
        << u"SF12"_s << QStringList{u"SF12"_s} << QStringList{u"SF12"_s};
    QTest::newRow("a class") << u"7[3-68]."_s
                             << QStringList{u"73"_s, u"74"_s, u"75"_s, u"76"_s, u"78"_s}
                             << QStringList{u"731"_s, u"78X"_s};
    QTest::newRow("a class, then digits")
        << u"7[3-4]\\d{12}"_s << digitsAfter(u"73"_s) + digitsAfter(u"74"_s)
        << QStringList{u"73610555582883"_s};
    QTest::newRow("alternatives in a group")
        << u"(31|33|4[36]).{11}"_s << QStringList{u"31"_s, u"33"_s, u"43"_s, u"46"_s}
        << QStringList{u"3100458812936"_s, u"4612058837924"_s};
    QTest::newRow("a group that may be empty")
        << u"(?:|A)B."_s << QStringList{u"B"_s, u"AB"_s} << QStringList{u"B1"_s, u"AB2"_s};
    QTest::newRow("top-level alternatives")
        << u"X.|YZ"_s << QStringList{u"X"_s, u"YZ"_s} << QStringList{u"X1"_s, u"YZ"_s};
    QTest::newRow("repeated at least once")
        << u"A+B"_s << QStringList{u"A"_s} << QStringList{u"AB"_s, u"AAB"_s};
    QTest::newRow("exactly once") << u"A{1}B"_s << QStringList{u"AB"_s} << QStringList{u"AB"_s};
    QTest::newRow("a lazy quantifier") << u"A+?B"_s << QStringList{u"A"_s} << QStringList{u"AAB"_s};
    QTest::newRow("escaped punctuation")
        << u"A\\.B"_s << QStringList{u"A.B"_s} << QStringList{u"A.B"_s};
    QTest::newRow("a capturing group")
        << u"(JD).{13}"_s << QStringList{u"JD"_s} << QStringList{u"JDX024407261700"_s};
    QTest::newRow("too many starts stop early")
        << u"[A-Z][A-Z]\\d"_s
        << QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s, u"F"_s, u"G"_s, u"H"_s, u"I"_s,
                       u"J"_s, u"K"_s, u"L"_s, u"M"_s, u"N"_s, u"O"_s, u"P"_s, u"Q"_s, u"R"_s,
                       u"S"_s, u"T"_s, u"U"_s, u"V"_s, u"W"_s, u"X"_s, u"Y"_s, u"Z"_s}
        << QStringList{u"RR3"_s};
    QTest::newRow("a brace it does not read")
        << u"T{x}\\d"_s << QStringList() << QStringList{u"T{x}1"_s};
    QTest::newRow("a count it does not read stops before its element")
        << u"BA{,2}C"_s << QStringList{u"B"_s} << QStringList{};

    // Where nothing is known.
    QTest::newRow("a dot") << u".*"_s << QStringList() << QStringList{u"X"_s};
    QTest::newRow("an optional first element")
        << u"A?B"_s << QStringList() << QStringList{u"B"_s, u"AB"_s};
    QTest::newRow("a negated class") << u"[^A]1"_s << QStringList() << QStringList{u"B1"_s};
    QTest::newRow("an inline option") << u"(?i)a\\d"_s << QStringList() << QStringList{u"A1"_s};
    QTest::newRow("a look-ahead") << u"(?=A)\\w+"_s << QStringList() << QStringList{u"AB"_s};
    QTest::newRow("a named group") << u"(?<code>A)1"_s << QStringList() << QStringList{u"A1"_s};
    QTest::newRow("a word escape") << u"\\w\\d"_s << QStringList() << QStringList{u"A1"_s};
    QTest::newRow("one alternative unknown")
        << u"A1|.2"_s << QStringList() << QStringList{u"A1"_s, u"B2"_s};
    QTest::newRow("an empty alternative") << u"A|"_s << QStringList() << QStringList{u"A"_s};
    QTest::newRow("a large class") << u"[0-9A-Z.]\\d"_s << QStringList() << QStringList{u"A1"_s};
    QTest::newRow("a group not closed") << u"(A"_s << QStringList() << QStringList{};
}

void TestPatternStarts::starts()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, matches);

    const std::optional<QStringList> starts = LiteralStarts(pattern);
    QCOMPARE(starts.value_or(QStringList()), expected);
    const QRegularExpression whole(QRegularExpression::anchoredPattern(pattern));
    for (const QString &match : matches) {
        QVERIFY2(whole.match(match).hasMatch(), qPrintable(match));
        QVERIFY2(!starts ||
                     std::any_of(starts->cbegin(), starts->cend(),
                                 [&](const QString &start) { return match.startsWith(start); }),
                 qPrintable(match));
    }
}

QTEST_APPLESS_MAIN(TestPatternStarts)
#include "tst_patternstarts.moc"
