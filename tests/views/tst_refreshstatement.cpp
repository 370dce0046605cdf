#include "textutil/apperror.h"
#include "views/refreshstatement.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ListSlice)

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
    void slices_data();
    void slices();
    void sharedWaybills_data();
    void sharedWaybills();
    void itemPage();
    void waybillKey_data();
    void waybillKey();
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
    u"select"_s,
    u"a.doctype,a.nick,a.trade_status,a.dealtime"_s,
    u",a.bizOrderId,a.real_price,a.post_fee"_s,
    u",a.consign_time"_s,
    u",a.addr,a.receiver_name,a.receiver_mobile,a.receiver_phone, a.seller_nick,a.uniqid"_s,
    u",a.refund_state"_s,
};

const QStringList soldTail{
    u"where a.seller_nick=?"_s,
    u"and a.trade_status in (-1,2)"_s,
    u"and a.dealtime between ? and ?"_s,
};

const QStringList days{u"2024-05-03 00:00:00"_s, u"2024-05-10 23:59:59"_s};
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
    const BoundStatement expected{{
                                      u"select * from TB_Order_Source"_s,
                                      u"where nick=?"_s,
                                      u"and trade_status in (-1,2)"_s,
                                      u"and dealtime between ? and ?"_s,
                                      u"order by dealtime desc,uniqid desc"_s,
                                  },
                                  QStringList{u"O'Neil"_s} + days};
    QCOMPARE(BuildRefreshStatement(Side::Bought, u"O'Neil"_s, filter(u" \t"_s),
                                   ByReceiverMobileAndPhone),
             expected);
}

void TestRefreshStatement::boughtStatementWithKeyword()
{
    const QString pattern = u"%O'Hara\\\\%"_s; // a backslash stands for itself
    const BoundStatement expected{{
                                      u"select * from TB_Order_Source"_s,
                                      u"where nick=?"_s,
                                      u"and ("_s,
                                      u"(bizOrderId like ? escape '\\')"_s,
                                      u"or (logistics_id like ? escape '\\')"_s,
                                      u"or (addr like ? escape '\\')"_s,
                                      u")"_s,
                                      u"and trade_status in (-1,2)"_s,
                                      u"and dealtime between ? and ?"_s,
                                      u"order by dealtime desc,uniqid desc"_s,
                                  },
                                  QStringList{u"buyer01"_s, pattern, pattern, pattern} + days};
    QCOMPARE(BuildRefreshStatement(Side::Bought, u"buyer01"_s, filter(u"  O'Hara\\\r\n"_s),
                                   NoAssociation),
             expected);
}

void TestRefreshStatement::soldStatement_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("join");

    QTest::newRow("0 no association: the sold record's own columns")
        << 0
        << QStringList{u",a.bizOrderId_fk"_s, u",a.logistics_type"_s, u",a.logistics_company"_s,
                       u",a.logistics_id"_s, u"from TB_Order_Object a"_s};
    const QStringList boughtColumns{
        u",b.trade_status as bought_status,b.refund_state as bought_refund"_s,
        u",b.bizOrderId as bought_order,b.nick as bought_nick,b.real_price as bought_amount"_s,
        u",b.bizOrderId_fk"_s,
        u",b.logistics_type"_s,
        u",b.logistics_company"_s,
        u",b.logistics_id"_s,
        u"from TB_Order_Object a"_s,
        u"left join TB_Order_Source b"_s};
    QTest::newRow("1 receiving address") << 1 << boughtColumns + QStringList{u"on a.addr=b.addr"_s};
    QTest::newRow("2 order numbers")
        << 2 << boughtColumns + QStringList{u"on a.bizOrderId=b.bizOrderId_fk"_s};
    QTest::newRow("3 compares three fields")
        << 3
        << boughtColumns + QStringList{"on a.receiver_name=b.receiver_name and "
                                       "a.receiver_mobile=b.receiver_mobile and "
                                       u"a.receiver_phone=b.receiver_phone"_s};
    QTest::newRow("4 compares two fields")
        << 4
        << boughtColumns + QStringList{"on a.receiver_name=b.receiver_name and "
                                       u"a.receiver_mobile=b.receiver_mobile"_s};
}

void TestRefreshStatement::soldStatement()
{
    QFETCH(int, mode);
    QFETCH(QStringList, join);
    const BoundStatement statement =
        BuildRefreshStatement(Side::Sold, u"shop01"_s, filter(), AssociationMode(mode));
    // The rows of one deal time, and those of one sold record, come in one order every time.
    const QString order = mode == NoAssociation
                              ? u"order by a.dealtime desc,a.uniqid desc"_s
                              : u"order by a.dealtime desc,a.uniqid desc,b.uniqid desc"_s;
    QCOMPARE(statement.lines, soldColumns + join + soldTail + QStringList{order});
    QCOMPARE(statement.values, QStringList{u"shop01"_s} + days);
}

void TestRefreshStatement::slices_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<ListSlice>("slice");
    QTest::addColumn<bool>("onFile");
    QTest::addColumn<QStringList>("lines");  // from the account's line on
    QTest::addColumn<QStringList>("values"); // after the date range's

    const QStringList range{u"and a.trade_status in (-1,2)"_s, u"and a.dealtime between ? and ?"_s};
    // The file's engine must reach the records by the values, not walk the account's range.
    const QStringList rangeUnindexed{u"and a.trade_status in (-1,2)"_s,
                                     u"and +a.dealtime between ? and ?"_s};
    const ListSlice records{{u"7"_s, u"9"_s}, {u"S1"_s}, {}, 0};
    const QStringList recordLines{u"and (a.uniqid in (?,?) or a.bizOrderId in (?))"_s,
                                  u"order by a.dealtime desc,a.uniqid desc,b.uniqid desc"_s};
    QTest::newRow("records and their orders, server")
        << 1 << records << false << QStringList{u"where a.seller_nick=?"_s} + range + recordLines
        << QStringList{u"7"_s, u"9"_s, u"S1"_s};
    QTest::newRow("records and their orders, file")
        << 1 << records << true
        << QStringList{u"where +a.seller_nick=?"_s} + rangeUnindexed + recordLines
        << QStringList{u"7"_s, u"9"_s, u"S1"_s};
    QTest::newRow("a page after a cursor")
        << 5 << ListSlice{{}, {}, {u"2024-05-09 12:00:00"_s, u"41"_s}, 200} << true
        << QStringList{u"where a.seller_nick=?"_s} + range +
               QStringList{u"and (a.dealtime<? or a.dealtime=? and a.uniqid<?)"_s,
                           u"order by a.dealtime desc,a.uniqid desc,b.uniqid desc"_s,
                           u"limit 200"_s}
        << QStringList{u"2024-05-09 12:00:00"_s, u"2024-05-09 12:00:00"_s, u"41"_s};
}

void TestRefreshStatement::slices()
{
    QFETCH(int, mode);
    QFETCH(ListSlice, slice);
    QFETCH(bool, onFile);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, values);
    const BoundStatement statement =
        BuildRefreshStatement(Side::Sold, u"shop01"_s, filter(), AssociationMode(mode), true,
                              onFile ? StoreBackend::Sqlite : StoreBackend::Postgresql, slice);
    QCOMPARE(statement.lines.mid(statement.lines.size() - lines.size()), lines);
    QCOMPARE(statement.values.mid(statement.values.lastIndexOf(days.last()) + 1), values);
    QVERIFY(!slice.isWhole());
}

void TestRefreshStatement::sharedWaybills_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("from");

    const QString key = u"upper(replace(replace(%1.logistics_id,' ',''),'-',''))"_s;
    QTest::newRow("0: the sold record's own")
        << 0
        << QStringList{u"from TB_Order_Object a"_s, u"where "_s + key.arg(u"a"_s) + u" in (?,?)"};
    QTest::newRow("1: from the purchase, by address")
        << 1
        << QStringList{u"from TB_Order_Source b"_s, u"join TB_Order_Object a on a.addr=b.addr"_s,
                       u"where "_s + key.arg(u"b"_s) + u" in (?,?)"};
    QTest::newRow("5: from the purchase, by mobile in the range")
        << 5
        << QStringList{u"from TB_Order_Source b"_s,
                       u"join TB_Order_Object a on a.match_mobile<>'' and "
                       "a.match_mobile=b.match_mobile"_s,
                       u"and b.dealtime between ? and ?"_s,
                       u"where "_s + key.arg(u"b"_s) + u" in (?,?)"};
}

void TestRefreshStatement::sharedWaybills()
{
    QFETCH(int, mode);
    QFETCH(QStringList, from);
    const BoundStatement statement =
        BuildSharedWaybillStatement(u"shop01"_s, filter(), AssociationMode(mode),
                                    {u"YT100"_s, u"SF'1"_s}, StoreBackend::Sqlite);
    const QStringList filterLines{u"and +a.seller_nick=?"_s, u"and a.trade_status in (-1,2)"_s,
                                  u"and +a.dealtime between ? and ?"_s};
    QCOMPARE(statement.lines, QStringList{u"select distinct a.uniqid"_s} + from + filterLines);
    const QStringList keys{u"YT100"_s, u"SF'1"_s};
    QCOMPARE(statement.values,
             (mode == SmartMatch ? days : QStringList()) + keys + QStringList{u"shop01"_s} + days);
}

void TestRefreshStatement::itemPage()
{
    const BoundStatement statement = BuildItemPageStatement(
        u"shop01"_s, filter(u"x"_s), {u"2024-05-09 12:00:00"_s, u"41"_s}, 200);
    QCOMPARE(statement.lines.first(), u"select a.uniqid,a.bizOrderId,a.dealtime"_s);
    QCOMPARE(statement.lines.mid(statement.lines.size() - 5),
             QStringList({u"and a.trade_status in (-1,2)"_s, u"and a.dealtime between ? and ?"_s,
                          u"and (a.dealtime<? or a.dealtime=? and a.uniqid<?)"_s,
                          u"order by a.dealtime desc,a.uniqid desc"_s, u"limit 200"_s}));
    QCOMPARE(statement.values.size(), 9);
    // The range ends at the cursor, where the index on the deal time starts the page.
    QCOMPARE(statement.values.mid(4),
             QStringList({u"2024-05-03 00:00:00"_s, u"2024-05-09 12:00:00"_s,
                          u"2024-05-09 12:00:00"_s, u"2024-05-09 12:00:00"_s, u"41"_s}));
    const BoundStatement first = BuildItemPageStatement(u"shop01"_s, filter(u"x"_s),
                                                        {u"2024-05-11 08:00:00"_s, u"41"_s}, 200);
    QCOMPARE(first.values.at(5), u"2024-05-10 23:59:59"_s);
}

void TestRefreshStatement::waybillKey_data()
{
    QTest::addColumn<QString>("waybill");
    QTest::addColumn<QString>("key");
    QTest::newRow("plain") << u"YT100"_s << u"YT100"_s;
    QTest::newRow("blanks, dashes, small letters") << u" yt-10 0"_s << u"YT100"_s;
    // The engines' upper() differ beyond ASCII: the key leaves those letters alone.
    QTest::newRow("wide letters stay") << u"ｙｔ１００"_s << u"ｙｔ１００"_s;
}

void TestRefreshStatement::waybillKey()
{
    QFETCH(QString, waybill);
    QFETCH(QString, key);
    QCOMPARE(WaybillKey(waybill), key);
}

void TestRefreshStatement::soldStatementWithKeyword()
{
    const QStringList keywordLines{
        u"and ("_s,
        u"(a.bizOrderId like ? escape '\\')"_s,
        u"or (a.logistics_id like ? escape '\\')"_s,
        u"or (a.addr like ? escape '\\')"_s,
        u")"_s,
    };
    const BoundStatement statement =
        BuildRefreshStatement(Side::Sold, u"shop01"_s, filter(u"50%"_s), NoAssociation);
    const qsizetype where = statement.lines.indexOf(u"where a.seller_nick=?"_s);
    QVERIFY(where > 0);
    QCOMPARE(statement.lines.mid(where + 1, keywordLines.size()), keywordLines);
    QCOMPARE(statement.values,
             (QStringList{u"shop01"_s, u"%50%%"_s, u"%50%%"_s, u"%50%%"_s} + days));
}

void TestRefreshStatement::invalidDateFails()
{
    PaneFilter noEnd = filter();
    noEnd.endDate = QDate();
    QVERIFY_THROWS_EXCEPTION(AppError,
                             BuildRefreshStatement(Side::Sold, u"shop01"_s, noEnd, NoAssociation));
}

QTEST_APPLESS_MAIN(TestRefreshStatement)
#include "tst_refreshstatement.moc"
