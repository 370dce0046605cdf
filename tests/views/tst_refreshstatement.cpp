#include "textutil/apperror.h"
#include "views/refreshstatement.h"

#include <QTest>

class TestRefreshStatement : public QObject
{
    Q_OBJECT

private slots:
    void statusCodeList_data();
    void statusCodeList();
    void boughtStatement();
    void boughtStatementWithKeyword();
    void soldStatement_data();
    void soldStatement();
    void soldStatementWithKeyword();
    void invalidDateFails();
};

namespace {
PaneFilter filter(const QString &keyword = {})
{
    PaneFilter result;
    result.keyword = keyword;
    result.statusTicked = {false, true, false, false, false};
    result.startDate = QDate(2024, 5, 3);
    result.endDate = QDate(2024, 5, 10);
    return result;
}

const QStringList soldColumns{
    "select",
    "a.doctype,a.nick,a.trade_status,a.dealtime",
    ",a.bizOrderId,a.real_price,a.post_fee",
    ",a.consign_time",
    ",a.addr,a.receiver_name,a.receiver_mobile,a.receiver_phone, a.seller_nick,a.uniqid",
};

const QStringList soldTail{
    "where a.seller_nick='shop01'",
    "and a.trade_status in (-1,2)",
    "and a.dealtime between '2024-05-03 00:00:00' and '2024-05-10 23:59:59'",
    "order by a.dealtime desc",
};
} // namespace

void TestRefreshStatement::statusCodeList_data()
{
    QTest::addColumn<QList<bool>>("ticked");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no box keeps the list valid") << QList<bool>{0, 0, 0, 0, 0} << "-1";
    QTest::newRow("every box in box order") << QList<bool>{1, 1, 1, 1, 1} << "-1,1,2,3,4,5";
    QTest::newRow("boxes 2 and 5") << QList<bool>{0, 1, 0, 0, 1} << "-1,2,5";
}

void TestRefreshStatement::statusCodeList()
{
    QFETCH(QList<bool>, ticked);
    QFETCH(QString, expected);
    PaneFilter boxes;
    std::copy(ticked.begin(), ticked.end(), boxes.statusTicked.begin());
    QCOMPARE(StatusCodeList(boxes), expected);
}

void TestRefreshStatement::boughtStatement()
{
    const QStringList expected{
        "select * from TB_Order_Source",
        "where nick='O''Neil'",
        "and trade_status in (-1,2)",
        "and dealtime between '2024-05-03 00:00:00' and '2024-05-10 23:59:59'",
        "order by dealtime desc",
    };
    QCOMPARE(BuildRefreshStatement(0, "O'Neil", filter(" \t"), 3), expected);
}

void TestRefreshStatement::boughtStatementWithKeyword()
{
    const QStringList expected{
        "select * from TB_Order_Source",
        "where nick='buyer01'",
        "and (",
        "(bizOrderId like '%O''Hara%')",
        "or (logistics_id like '%O''Hara%')",
        "or (addr like '%O''Hara%')",
        ")",
        "and trade_status in (-1,2)",
        "and dealtime between '2024-05-03 00:00:00' and '2024-05-10 23:59:59'",
        "order by dealtime desc",
    };
    QCOMPARE(BuildRefreshStatement(0, "buyer01", filter("  O'Hara\r\n"), 0), expected);
}

void TestRefreshStatement::soldStatement_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("join");

    QTest::newRow("0 no association: the sold record's own columns")
        << 0
        << QStringList{",a.bizOrderId_fk", ",a.logistics_type", ",a.logistics_company",
                       ",a.logistics_id", "from TB_Order_Object a"};
    const QStringList boughtColumns{",b.bizOrderId_fk",       ",b.logistics_type",
                                    ",b.logistics_company",   ",b.logistics_id",
                                    "from TB_Order_Object a", "left join TB_Order_Source b"};
    QTest::newRow("1 receiving address") << 1 << boughtColumns + QStringList{"on a.addr=b.addr"};
    QTest::newRow("2 order numbers")
        << 2 << boughtColumns + QStringList{"on a.bizOrderId=b.bizOrderId_fk"};
    QTest::newRow("3 compares three fields")
        << 3
        << boughtColumns + QStringList{"on a.receiver_name=b.receiver_name and "
                                       "a.receiver_mobile=b.receiver_mobile and "
                                       "a.receiver_phone=b.receiver_phone"};
    QTest::newRow("4 compares two fields")
        << 4
        << boughtColumns + QStringList{"on a.receiver_name=b.receiver_name and "
                                       "a.receiver_mobile=b.receiver_mobile"};
}

void TestRefreshStatement::soldStatement()
{
    QFETCH(int, mode);
    QFETCH(QStringList, join);
    QCOMPARE(BuildRefreshStatement(1, "shop01", filter(), mode), soldColumns + join + soldTail);
}

void TestRefreshStatement::soldStatementWithKeyword()
{
    const QStringList keywordLines{
        "and (",
        "(a.bizOrderId like '%50%%')",
        "or (a.logistics_id like '%50%%')",
        "or (a.addr like '%50%%')",
        ")",
    };
    const QStringList lines = BuildRefreshStatement(1, "shop01", filter("50%"), 0);
    const qsizetype where = lines.indexOf("where a.seller_nick='shop01'");
    QVERIFY(where > 0);
    QCOMPARE(lines.mid(where + 1, keywordLines.size()), keywordLines);
}

void TestRefreshStatement::invalidDateFails()
{
    PaneFilter noEnd = filter();
    noEnd.endDate = QDate();
    QVERIFY_THROWS_EXCEPTION(AppError, BuildRefreshStatement(1, "shop01", noEnd, 0));
}

QTEST_APPLESS_MAIN(TestRefreshStatement)
#include "tst_refreshstatement.moc"
