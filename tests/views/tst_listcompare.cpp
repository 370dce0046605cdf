#include "views/listcompare.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestListCompare : public QObject
{
    Q_OBJECT

private slots:
    void compareAscending_data();
    void compareAscending();
    void descendingReversesTheResult();
    void captionColumnComparesCaptions();
};

namespace {
OrderRow rowWithAmount(const QString &amount)
{
    OrderRow row;
    row.subItems[OrderRow::Amount] = amount;
    return row;
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}
} // namespace

void TestListCompare::compareAscending_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");

    QTest::newRow("amounts by value: 25.00 before 100.00") << "25.00"
                                                           << "100.00" << -1;
    QTest::newRow("amounts by value: 100.00 before 105.50") << "100.00"
                                                            << "105.50" << -1;
    QTest::newRow("10.5 and 10.4 both become 10") << "10.5"
                                                  << "10.4" << 0;
    QTest::newRow("halves round to even: 11.5 equals 12") << "11.5"
                                                          << "12" << 0;
    QTest::newRow("halves round to even: 10.5 below 11") << "10.5"
                                                         << "11" << -1;
    QTest::newRow("nine digits compare by value") << "99"
                                                  << "100000000" << -1;
    QTest::newRow("ten digits compare as text") << "9000000000"
                                                << "10000000000" << 1;
    QTest::newRow("one short decimal and one long compare as text") << "9"
                                                                    << "1000000000" << 1;
    QTest::newRow("decimal against text compares texts") << "5"
                                                         << "abc" << -1;
    QTest::newRow("dates compare as text") << "2024-01-02 10:00:00"
                                           << "2024-01-10 09:00:00" << -1;
    QTest::newRow("ASCII letters are folded") << "ABC"
                                              << "abc" << 0;
    QTest::newRow("folded letters still order") << "abc"
                                                << "ABD" << -1;
    QTest::newRow("empty text first") << ""
                                      << "1" << -1;
    QTest::newRow("equal Chinese texts") << "买家已付款"
                                         << "买家已付款" << 0;
    QTest::newRow("Chinese texts by code unit") << "交易关闭"
                                                << "交易成功" << sign(u'关' - u'成');
}

void TestListCompare::compareAscending()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    const int column = OrderRow::Amount + 1;
    QCOMPARE(sign(CompareListItems(rowWithAmount(a), rowWithAmount(b), column, true)), expected);
    QCOMPARE(sign(CompareListItems(rowWithAmount(b), rowWithAmount(a), column, true)), -expected);
}

void TestListCompare::descendingReversesTheResult()
{
    const int column = OrderRow::Amount + 1;
    QVERIFY(CompareListItems(rowWithAmount(u"25.00"_s), rowWithAmount(u"100.00"_s), column, false) >
            0);
}

void TestListCompare::captionColumnComparesCaptions()
{
    OrderRow imported;
    imported.caption = QStringLiteral("2");
    OrderRow mall;
    mall.caption = QStringLiteral("1");
    QVERIFY(CompareListItems(mall, imported, 0, true) < 0);
}

QTEST_APPLESS_MAIN(TestListCompare)
#include "tst_listcompare.moc"
