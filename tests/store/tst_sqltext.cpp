/*
 * Checks how texts, lists and times are written into SQL statements, and how money amounts are
 * read, rounded and printed, all without opening a database. Apart from the null date test, the
 * tests come in pairs: a slot ending in _data fills a table, and Qt Test runs the slot of the same
 * name once per row. Both sides must agree on column names and types, because QFETCH looks the
 * values up by name at run time. Refusals are tested separately, since times report them by an
 * exception and money by an empty optional.
 */
#include "store/money.h"
#include "store/sqltext.h"
#include "textutil/apperror.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Tests of the value forms written into statements and of the money type.
class TestSqlText : public QObject
{
    Q_OBJECT

private slots:
    void sqlQuoteDoublesSingleQuotes_data();
    void sqlQuoteDoublesSingleQuotes();
    void sqlValueListsQuoteAndSplit_data();
    void sqlValueListsQuoteAndSplit();
    void sqlDateTimeReadsAcceptedForms_data();
    void sqlDateTimeReadsAcceptedForms();
    void sqlDateTimeRefusesOtherTexts_data();
    void sqlDateTimeRefusesOtherTexts();
    void dateTimeTextOfNullIsEmpty();
    void moneyReadsDecimalText_data();
    void moneyReadsDecimalText();
    void moneyRefusesOtherText_data();
    void moneyRefusesOtherText();
};

void TestSqlText::sqlQuoteDoublesSingleQuotes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");

    QTest::newRow("no quote") << u"浙江省杭州市"_s << u"浙江省杭州市"_s;
    QTest::newRow("one quote") << u"O'Hara Road"_s << u"O''Hara Road"_s;
    // The result has no enclosing quotes: the caller has to put them around it.
    QTest::newRow("quotes at both ends") << u"'x'"_s << u"''x''"_s;
    // A pair of quotes is not taken as already escaped, so two become four and quoting a text
    // twice changes it.
    QTest::newRow("two quotes together") << u"a''b"_s << u"a''''b"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestSqlText::sqlQuoteDoublesSingleQuotes()
{
    QFETCH(QString, text);
    QFETCH(QString, quoted);
    QCOMPARE(SqlQuote(text), quoted);
}

void TestSqlText::sqlValueListsQuoteAndSplit_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("lists");

    // No values give no list at all, not one empty list.
    QTest::newRow("none") << QStringList{} << QStringList{};
    QTest::newRow("fewer than a list holds") << QStringList{u"W1"_s} << QStringList{u"'W1'"_s};
    QTest::newRow("a full list") << QStringList{u"W1"_s, u"W2"_s} << QStringList{u"'W1','W2'"_s};
    // With two values to a list, the third opens a second one, and the empty value is kept as ''
    // instead of being dropped.
    QTest::newRow("one more, a quote and an empty value")
        << QStringList{u"W1"_s, u"O'Hara"_s, QString()}
        << QStringList{u"'W1','O''Hara'"_s, u"''"_s};
}

void TestSqlText::sqlValueListsQuoteAndSplit()
{
    QFETCH(QStringList, values);
    QFETCH(QStringList, lists);
    // The expected lists in the data rows are cut for a limit of 2 and have to change with it.
    QCOMPARE(SqlValueLists(values, 2), lists);
}

void TestSqlText::sqlDateTimeReadsAcceptedForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");

    // The word stands without quotes, as SQL's null; in quotes it would be a text of four letters.
    QTest::newRow("empty gives null") << QString() << u"null"_s;
    QTest::newRow("blank gives null") << u" \t"_s << u"null"_s;
    QTest::newRow("full form") << u"2024-03-05 09:07:02"_s << u"'2024-03-05 09:07:02'"_s;
    QTest::newRow("without seconds") << u"2024-03-05 09:07"_s << u"'2024-03-05 09:07:00'"_s;
    QTest::newRow("date only") << u"2024-03-05"_s << u"'2024-03-05 00:00:00'"_s;
    QTest::newRow("slashes") << u"2024/03/05 23:59:59"_s << u"'2024-03-05 23:59:59'"_s;
    // Padding gives all times the same width, so comparing them as text follows time: unpadded,
    // 2024-3-5 would sort after 2024-12-01.
    QTest::newRow("one-digit month, day, hour") << u"2024/3/5 9:07"_s << u"'2024-03-05 09:07:00'"_s;
    QTest::newRow("blanks around") << u" 2024-3-5 "_s << u"'2024-03-05 00:00:00'"_s;
    QTest::newRow("leap day") << u"2024-02-29 12:00:00"_s << u"'2024-02-29 12:00:00'"_s;
}

void TestSqlText::sqlDateTimeReadsAcceptedForms()
{
    QFETCH(QString, text);
    QFETCH(QString, value);
    QCOMPARE(SqlDateTime(text), value);
}

void TestSqlText::sqlDateTimeRefusesOtherTexts_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("words") << u"昨天"_s;
    QTest::newRow("no such day") << u"2023-02-29 10:00:00"_s;
    QTest::newRow("month 13") << u"2024-13-01"_s;
    QTest::newRow("hour 24") << u"2024-01-01 24:00:00"_s;
    QTest::newRow("mixed separators") << u"2024-01/01"_s;
    QTest::newRow("two-digit year") << u"24-01-01"_s;
    // The valid date in front is not taken on its own: anything left over refuses the whole text.
    QTest::newRow("quote inside") << u"2024-01-01' or '1'='1"_s;
}

void TestSqlText::sqlDateTimeRefusesOtherTexts()
{
    QFETCH(QString, text);
    try {
        const QString value = SqlDateTime(text);
        QFAIL(qPrintable(u"accepted as "_s + value));
    } catch (const AppError &error) {
        // The message must open with the refused text and a semicolon, so the user can tell which
        // input was meant.
        QVERIFY2(error.message().startsWith(text + u';'), qPrintable(error.message()));
    }
}

void TestSqlText::dateTimeTextOfNullIsEmpty()
{
    // An invalid time gives an empty text here, where SqlDateTime turns an empty text into null.
    QCOMPARE(DateTimeText(QDateTime()), QString());
    QCOMPARE(DateTimeText(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2))), u"2024-03-05 09:07:02"_s);
}

void TestSqlText::moneyReadsDecimalText_data()
{
    QTest::addColumn<QString>("text");
    // One unit is a ten-thousandth, so 12 is 120000. The casts in the rows are needed because Qt
    // Test demands exactly the column's type.
    QTest::addColumn<qint64>("units");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("sqlText");

    QTest::newRow("whole") << u"12"_s << qint64(120000) << u"12.00"_s << u"12.0000"_s;
    QTest::newRow("one decimal") << u"12.5"_s << qint64(125000) << u"12.50"_s << u"12.5000"_s;
    QTest::newRow("four decimals") << u"0.1234"_s << qint64(1234) << u"0.12"_s << u"0.1234"_s;
    // 1250 units lie halfway between 0.12 and 0.13; rounding halves to even would show 0.12.
    QTest::newRow("half rounds away from zero")
        << u"0.125"_s << qint64(1250) << u"0.13"_s << u"0.1250"_s;
    // Rounding happens twice, each time to fewer digits: 12345.5 units become 12346, and those are
    // shown as 1.23.
    QTest::newRow("fifth digit rounds")
        << u"1.23455"_s << qint64(12346) << u"1.23"_s << u"1.2346"_s;
    QTest::newRow("negative") << u"-3.005"_s << qint64(-30050) << u"-3.01"_s << u"-3.0050"_s;
    // The shown text drops the minus sign once it rounds to zero, while the SQL text keeps sign
    // and value.
    QTest::newRow("small negative shows zero")
        << u"-0.001"_s << qint64(-10) << u"0.00"_s << u"-0.0010"_s;
    QTest::newRow("largest") << u"92233720368547.758"_s << qint64(922337203685477580)
                             << u"92233720368547.76"_s << u"92233720368547.7580"_s;
    QTest::newRow("no whole digits") << u".5"_s << qint64(5000) << u"0.50"_s << u"0.5000"_s;
}

void TestSqlText::moneyReadsDecimalText()
{
    QFETCH(QString, text);
    QFETCH(qint64, units);
    QFETCH(QString, shown);
    QFETCH(QString, sqlText);

    const std::optional<Money> money = Money::fromText(text);
    // QVERIFY leaves the slot when the optional is empty, so the lines below never read a missing
    // amount.
    QVERIFY(money);
    QCOMPARE(money->units(), units);
    QCOMPARE(money->toText(), shown);
    QCOMPARE(money->toSqlText(), sqlText);
}

void TestSqlText::moneyRefusesOtherText_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QString();
    QTest::newRow("point only") << u"."_s;
    // Digits may be absent before the point, as in .5, but not after it.
    QTest::newRow("trailing point") << u"12."_s;
    QTest::newRow("blank inside") << u"1 2"_s;
    QTest::newRow("exponent") << u"1e3"_s;
    QTest::newRow("currency sign") << u"¥12"_s;
    // Twenty digits exceed a qint64 even before scaling; the result must be empty and not a
    // wrapped number.
    QTest::newRow("too large") << u"99999999999999999999"_s;
}

void TestSqlText::moneyRefusesOtherText()
{
    QFETCH(QString, text);
    QVERIFY(!Money::fromText(text));
}

QTEST_GUILESS_MAIN(TestSqlText)
#include "tst_sqltext.moc"
