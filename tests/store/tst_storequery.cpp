#include "store/buildsettings.h"
#include "store/parameters.h"
#include "store/sqltext.h"
#include "store/store.h"
#include "store/storequery.h"
#include "store/storetransaction.h"
#include "support/testserver.h"
#include "textutil/apperror.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// Tests of query objects on a real store, a database file and a database on a real PostgreSQL
// server in turn: the statement forms the windows use, name spellings, reading fields, errors and
// the settings rows.
class TestStoreQuery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();
    void quotedTextRoundTrips_data();
    void quotedTextRoundTrips();
    void nullDateReadsAsEmpty();
    void dateTimeRoundTrips();
    void dateTimeInAnotherFormIsRefused();
    void dateTimeKeepsLocalOffsetOfItsDay_data();
    void dateTimeKeepsLocalOffsetOfItsDay();
    void getdateGivesLocalTimeText();
    void statementForms_data();
    void statementForms();
    void deleteByKeyList();
    void nameSpellingsReachSameColumns_data();
    void nameSpellingsReachSameColumns();
    void cursorWalksRows();
    void emptyResult();
    void closeAndOpenRerunsStatement();
    void fieldsConvert();
    void fieldAtGivesColumnByPosition();
    void textIntoAnOwnBufferIsTheTextAsRead_data();
    void textIntoAnOwnBufferIsTheTextAsRead();
    void repeatedValuesAreTold();
    void failuresCarryEngineMessage_data();
    void failuresCarryEngineMessage();
    void fieldMisuseIsReported();
    void getParameterTrimsAndMissingKeyIsEmpty();
    void setParameterOfMissingKeyChangesNothing();
    void transactionCommitsWhole();
    void transactionRollsBackUnlessCommitted();
    void transactionsDoNotNest();
    void boundTextArrivesExactly_data();
    void boundTextArrivesExactly();
    void boundStatementRunsAgainWithNewValues();
    void valuesBoundAgainAsTheyWereAreKept();

private:
    void run(const QStringList &lines);
    void insertSoldOrder(const QString &bizOrderId, const QString &dealtime, int status,
                         const QString &addr, const QString &receiver, const QString &mobile,
                         const QString &phone);
    void insertBoughtOrder(const QString &bizOrderIdFk, const QString &addr,
                           const QString &receiver, const QString &mobile, const QString &phone,
                           const QString &waybill);
    [[nodiscard]] QStringList rows(const QStringList &lines);

    std::optional<KeyMaterial> m_keys;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<StoreQuery> m_query;
};

void TestStoreQuery::initTestCase()
{
    m_keys.emplace(BuildSettings::load(QStringLiteral(DORRIK_SHIPPED_INI)).keyParts);
}

void TestStoreQuery::initTestCase_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString &backend : TestBackends())
        QTest::newRow(qPrintable(backend)) << backend;
}

void TestStoreQuery::init()
{
    QFETCH_GLOBAL(QString, backend);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = OpenTestStore(backend, m_dir->path() + u'/', *m_keys);
    m_query = std::make_unique<StoreQuery>(*m_store);
}

void TestStoreQuery::cleanup()
{
    m_query.reset();
    m_store.reset();
    m_dir.reset();
}

void TestStoreQuery::run(const QStringList &lines)
{
    m_query->ClearSql();
    for (const QString &line : lines)
        m_query->AddSqlLine(line);
    m_query->ExecuteStatement();
}

// Every row of the select as its columns joined by "|", a null shown as "<null>".
QStringList TestStoreQuery::rows(const QStringList &lines)
{
    m_query->ClearSql();
    for (const QString &line : lines)
        m_query->AddSqlLine(line);
    m_query->OpenQuery();
    QStringList result;
    for (; !m_query->AtEnd(); m_query->NextRow()) {
        QStringList columns;
        for (int i = 0; i < m_query->FieldCount(); ++i) {
            const FieldValue field = m_query->FieldAt(i);
            columns.append(field.isNull() ? u"<null>"_s : field.text());
        }
        result.append(columns.join(u'|'));
    }
    return result;
}

void TestStoreQuery::insertSoldOrder(const QString &bizOrderId, const QString &dealtime, int status,
                                     const QString &addr, const QString &receiver,
                                     const QString &mobile, const QString &phone)
{
    run({u"Insert Into TB_Order_Object(doctype,nick,trade_status,bizOrderId,dealtime,real_price,"
         "post_fee,addr,seller_nick,receiver_name,receiver_mobile,receiver_phone)"_s,
         u"select 0,'buyer',%1,'%2',%3,10.5,0"_s.arg(status).arg(SqlQuote(bizOrderId),
                                                                 SqlDateTime(dealtime)),
         u",'%1','seller','%2','%3','%4'"_s.arg(SqlQuote(addr), SqlQuote(receiver),
                                                SqlQuote(mobile), SqlQuote(phone))});
}

void TestStoreQuery::insertBoughtOrder(const QString &bizOrderIdFk, const QString &addr,
                                       const QString &receiver, const QString &mobile,
                                       const QString &phone, const QString &waybill)
{
    run({u"Insert Into TB_Order_Source(doctype,nick,trade_status,bizOrderId_fk,dealtime,"
         "logistics_type,logistics_company,logistics_id,addr,receiver_name,receiver_mobile,"
         "receiver_phone)"_s,
         u"select 0,'buyer',1,%1,getdate(),'快递','圆通速递','%2'"_s.arg(
             bizOrderIdFk.isNull() ? u"null"_s : u'\'' + SqlQuote(bizOrderIdFk) + u'\'',
             SqlQuote(waybill)),
         u",'%1','%2','%3','%4'"_s.arg(SqlQuote(addr), SqlQuote(receiver), SqlQuote(mobile),
                                       SqlQuote(phone))});
}

void TestStoreQuery::quotedTextRoundTrips_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("English address with a quote") << u"12 O'Hara Road"_s;
    QTest::newRow("only a quote") << u"'"_s;
    QTest::newRow("quotes around") << u"'quoted'"_s;
    QTest::newRow("Chinese with a quote") << u"浙江省杭州市西湖区'文三路"_s;
    QTest::newRow("comment and statement end") << u"x'); delete from _parameter; --"_s;
    QTest::newRow("line break") << u"第一行\r\n第二行"_s;
}

void TestStoreQuery::quotedTextRoundTrips()
{
    QFETCH(QString, text);
    run({u"Insert Into TB_Order_Source(addr)"_s, u"select '"_s + SqlQuote(text) + u"'"_s});
    m_query->ClearSql();
    m_query->AddSqlLine(u"select * from TB_Order_Source where addr='"_s + SqlQuote(text) + u"'"_s);
    m_query->OpenQuery();
    QCOMPARE(m_query->RowCount(), 1);
    QCOMPARE(m_query->FieldText(u"addr"_s), text);
    QCOMPARE(rows({u"select count(*) from _parameter"_s}), QStringList{u"7"_s});
}

void TestStoreQuery::nullDateReadsAsEmpty()
{
    QCOMPARE(SqlDateTime(QString()), u"null"_s);
    run({u"Insert Into TB_Order_Source(bizOrderId,consign_time)"_s,
         u"select '1',"_s + SqlDateTime(QString())});
    m_query->ClearSql();
    m_query->AddSqlLine(u"select * from TB_Order_Source"_s);
    m_query->OpenQuery();
    QVERIFY(m_query->FieldIsNull(u"consign_time"_s));
    QCOMPARE(m_query->FieldText(u"consign_time"_s), QString());
    QVERIFY(!m_query->FieldDateTime(u"consign_time"_s).isValid());
    QCOMPARE(DateTimeText(m_query->FieldDateTime(u"consign_time"_s)), QString());
}

void TestStoreQuery::dateTimeRoundTrips()
{
    run({u"Insert Into TB_Order_Source(dealtime)"_s,
         u"select "_s + SqlDateTime(u"2024/3/5 9:07"_s)});
    m_query->ClearSql();
    m_query->AddSqlLine(u"select dealtime from TB_Order_Source"_s);
    m_query->OpenQuery();
    QCOMPARE(m_query->FieldText(u"dealtime"_s), u"2024-03-05 09:07:00"_s);
    QCOMPARE(m_query->FieldDateTime(u"DealTime"_s), QDateTime(QDate(2024, 3, 5), QTime(9, 7)));
}

void TestStoreQuery::dateTimeInAnotherFormIsRefused()
{
    // Between and order by compare the text, so only the one form may be stored.
    QVERIFY_THROWS_EXCEPTION(
        AppError, run({u"Insert Into TB_Order_Source(dealtime)"_s, u"select '2024-3-5 9:07'"_s}));
    QCOMPARE(rows({u"select count(*) from TB_Order_Source"_s}), QStringList{u"0"_s});
}

void TestStoreQuery::dateTimeKeepsLocalOffsetOfItsDay_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("offset");

    QTest::newRow("winter") << u"2031-01-15 12:00:00"_s << 3600;
    QTest::newRow("summer") << u"2031-07-15 12:00:00"_s << 7200;
    QTest::newRow("just before the change") << u"2031-03-30 01:59:59"_s << 3600;
    QTest::newRow("just after the change") << u"2031-03-30 03:00:00"_s << 7200;
}

void TestStoreQuery::dateTimeKeepsLocalOffsetOfItsDay()
{
    QFETCH(QString, stored);
    QFETCH(int, offset);

    const QByteArray previousZone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    const auto restoreZone = qScopeGuard([&previousZone] {
        if (previousZone.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", previousZone);
    });
    run({u"Insert Into TB_Order_Source(dealtime)"_s, u"select '"_s + stored + u"'"_s});
    m_query->ClearSql();
    m_query->AddSqlLine(u"select dealtime from TB_Order_Source"_s);
    m_query->OpenQuery();
    const QDateTime value = m_query->FieldDateTime(u"dealtime"_s);
    QCOMPARE(value.offsetFromUtc(), offset);
    QCOMPARE(DateTimeText(value), stored);
    QCOMPARE(DateTimeText(value.toLocalTime()), stored);
}

void TestStoreQuery::getdateGivesLocalTimeText()
{
    run({u"Insert Into TB_Order_Source("_s, u"dealtime,doctype,nick)"_s,
         u"Select getdate(),2,'buyer'"_s});
    m_query->ClearSql();
    m_query->AddSqlLine(u"select getdate() as now, dealtime from TB_Order_Source"_s);
    m_query->OpenQuery();
    static const QRegularExpression form(uR"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)"_s);
    QVERIFY(form.match(m_query->FieldText(u"now"_s)).hasMatch());
    QVERIFY(m_query->FieldDateTime(u"dealtime"_s).isValid());
    const QDateTime stored = m_query->FieldDateTime(u"dealtime"_s);
    QCOMPARE(stored.offsetFromUtc(), stored.toLocalTime().offsetFromUtc());
    QCOMPARE(DateTimeText(stored.toLocalTime()), m_query->FieldText(u"dealtime"_s));
}

void TestStoreQuery::statementForms_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("count(*)") << QStringList{u"select count(*) from TB_Order_Object"_s}
                              << QStringList{u"4"_s};
    QTest::newRow("like with % on both sides")
        << QStringList{u"select bizOrderId from TB_Order_Object"_s, u"where (addr like '%西湖%')"_s,
                       u"order by bizOrderId"_s}
        << QStringList{u"S1"_s, u"S2"_s};
    QTest::newRow("in list") << QStringList{u"select bizOrderId from TB_Order_Object"_s,
                                            u"where trade_status in (-1,1)"_s,
                                            u"order by bizOrderId"_s}
                             << QStringList{u"S3"_s, u"S4"_s};
    QTest::newRow("between takes both whole end days")
        << QStringList{u"select bizOrderId from TB_Order_Object"_s,
                       u"where dealtime between '2024-03-01 00:00:00' and '2024-03-02 23:59:59'"_s,
                       u"order by bizOrderId"_s}
        << QStringList{u"S1"_s, u"S2"_s, u"S3"_s};
    QTest::newRow("order by desc")
        << QStringList{u"select bizOrderId from TB_Order_Object"_s, u"order by dealtime desc"_s}
        << QStringList{u"S4"_s, u"S3"_s, u"S2"_s, u"S1"_s};
    QTest::newRow("left join on one equality, one row per match")
        << QStringList{u"select a.bizOrderId,b.logistics_id from TB_Order_Object a"_s,
                       u"left join TB_Order_Source b"_s, u"on a.addr=b.addr"_s,
                       u"order by a.bizOrderId, b.logistics_id"_s}
        << QStringList{u"S1|W1"_s, u"S1|W2"_s, u"S2|W3"_s, u"S3|<null>"_s, u"S4|<null>"_s};
    QTest::newRow("left join on several equalities joined by and")
        << QStringList{u"select a.bizOrderId,b.logistics_id from TB_Order_Object a"_s,
                       u"left join TB_Order_Source b"_s,
                       u"on a.receiver_name=b.receiver_name and a.receiver_mobile=b.receiver_mobile"
                       " and a.receiver_phone=b.receiver_phone"_s,
                       u"order by a.bizOrderId"_s}
        << QStringList{u"S1|W1"_s, u"S2|<null>"_s, u"S3|W4"_s, u"S4|<null>"_s};
    QTest::newRow("left join on order numbers: a null matches nothing")
        << QStringList{u"select a.bizOrderId,b.logistics_id from TB_Order_Object a"_s,
                       u"left join TB_Order_Source b"_s, u"on a.bizOrderId=b.bizOrderId_fk"_s,
                       u"order by a.bizOrderId"_s}
        << QStringList{u"S1|<null>"_s, u"S2|W3"_s, u"S3|<null>"_s, u"S4|<null>"_s};
    QTest::newRow("sold list refresh under receiver and mobile")
        << QStringList{u"select"_s,
                       u"a.doctype,a.nick,a.trade_status,a.dealtime"_s,
                       u",a.bizOrderId,a.real_price,a.post_fee"_s,
                       u",a.consign_time"_s,
                       u",a.addr,a.receiver_name,a.receiver_mobile,a.receiver_phone, "
                       "a.seller_nick,a.uniqid"_s,
                       u",b.bizOrderId_fk"_s,
                       u",b.logistics_type"_s,
                       u",b.logistics_company"_s,
                       u",b.logistics_id"_s,
                       u"from TB_Order_Object a"_s,
                       u"left join TB_Order_Source b"_s,
                       u"on a.receiver_name=b.receiver_name and a.receiver_mobile=b.receiver_mobile"_s,
                       u"where a.seller_nick='seller'"_s,
                       u"and ("_s,
                       u"(a.bizOrderId like '%S%')"_s,
                       u"or (a.logistics_id like '%S%')"_s,
                       u"or (a.addr like '%S%')"_s,
                       u")"_s,
                       u"and a.trade_status in (2)"_s,
                       u"and a.dealtime between '2024-03-01 00:00:00' and '2024-03-03 23:59:59'"_s,
                       u"order by a.dealtime desc"_s}
        << QStringList{
               u"0|buyer|2|2024-03-02 00:00:00|S2|10.5|0|<null>|西湖区文二路'8号|钱二|13900000002|"
               "|seller|2|<null>|快递|圆通速递|W2"_s,
               u"0|buyer|2|2024-03-01 00:00:00|S1|10.5|0|<null>|杭州市西湖区文三路1号|张三|"
               "13800000001|0571-1|seller|1|<null>|快递|圆通速递|W1"_s};
}

void TestStoreQuery::statementForms()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);

    insertSoldOrder(u"S1"_s, u"2024-03-01 00:00:00"_s, 2, u"杭州市西湖区文三路1号"_s, u"张三"_s,
                    u"13800000001"_s, u"0571-1"_s);
    insertSoldOrder(u"S2"_s, u"2024-03-02 00:00:00"_s, 2, u"西湖区文二路'8号"_s, u"钱二"_s,
                    u"13900000002"_s, QString());
    insertSoldOrder(u"S3"_s, u"2024-03-02 23:59:59"_s, -1, u"上海市浦东新区"_s, u"李四"_s,
                    u"13700000003"_s, QString());
    insertSoldOrder(u"S4"_s, u"2024-03-03 00:00:00"_s, 1, u"北京市朝阳区"_s, u"王五"_s,
                    u"13600000004"_s, QString());
    insertBoughtOrder(QString(), u"杭州市西湖区文三路1号"_s, u"张三"_s, u"13800000001"_s,
                      u"0571-1"_s, u"W1"_s);
    insertBoughtOrder(QString(), u"杭州市西湖区文三路1号"_s, u"钱二"_s, u"13900000002"_s,
                      u"0571-2"_s, u"W2"_s);
    insertBoughtOrder(u"S2"_s, u"西湖区文二路'8号"_s, u"赵六"_s, u"13500000005"_s, QString(),
                      u"W3"_s);
    insertBoughtOrder(QString(), u"广州市天河区"_s, u"李四"_s, u"13700000003"_s, QString(),
                      u"W4"_s);

    QCOMPARE(rows(lines), expected);
}

void TestStoreQuery::deleteByKeyList()
{
    for (int i = 0; i < 4; ++i)
        run({u"Insert Into TB_Order_Source(bizOrderId)"_s, u"select 'B%1'"_s.arg(i)});
    run({u"Delete From TB_Order_Source where Uniqid in (1,3)"_s});
    QCOMPARE(rows({u"select bizOrderId from TB_Order_Source order by uniqid"_s}),
             (QStringList{u"B1"_s, u"B3"_s}));
}

void TestStoreQuery::nameSpellingsReachSameColumns_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    QTest::newRow("_account, Uniqid")
        << u"select * from _account where Uniqid=1"_s << u"uniqid"_s << u"1"_s;
    QTest::newRow("UserName, nType")
        << u"select UserName from _Account where nType=1"_s << u"UserName"_s << u"alice"_s;
    QTest::newRow("Username, ntype")
        << u"select Username from _account where ntype=1"_s << u"username"_s << u"alice"_s;
    QTest::newRow("username read as Username")
        << u"select * from _Account where username='alice'"_s << u"Username"_s << u"alice"_s;
    QTest::newRow("password read as Password")
        << u"select password from _Account"_s << u"Password"_s << u"sealed"_s;
    QTest::newRow("TB_logistics, company_id, buttonid")
        << u"select company_id from TB_logistics where buttonid='SF'"_s << u"Company_ID"_s
        << u"2"_s;
    QTest::newRow("ButtonId read as ButtonID")
        << u"select ButtonId from TB_Logistics where company_name='顺丰速运'"_s << u"ButtonID"_s
        << u"SF"_s;
    QTest::newRow("Company_ID, ButtonID read as buttonid")
        << u"select Company_ID,ButtonID from TB_Logistics where Company_ID='2'"_s << u"buttonid"_s
        << u"SF"_s;
}

void TestStoreQuery::nameSpellingsReachSameColumns()
{
    QFETCH(QString, sql);
    QFETCH(QString, field);
    QFETCH(QString, expected);

    run({u"Insert Into _Account(ntype,UserName,Password,remark)"_s,
         u"select 1,'alice','sealed','shop'"_s});
    m_query->ClearSql();
    m_query->AddSqlLine(sql);
    m_query->OpenQuery();
    QCOMPARE(m_query->RowCount(), 1);
    QCOMPARE(m_query->FieldText(field), expected);
}

void TestStoreQuery::cursorWalksRows()
{
    for (int i = 1; i <= 3; ++i)
        run({u"Insert Into TB_Order_Source(bizOrderId)"_s, u"select 'B%1'"_s.arg(i)});
    m_query->ClearSql();
    m_query->AddSqlLine(u"select bizOrderId from TB_Order_Source order by uniqid"_s);
    m_query->OpenQuery();
    QVERIFY(!m_query->IsEmpty());
    QCOMPARE(m_query->RowCount(), 3);
    for (int expected = 1; expected <= 3; ++expected) {
        QVERIFY(!m_query->AtEnd());
        QCOMPARE(m_query->RowNumber(), expected);
        QCOMPARE(m_query->FieldText(u"bizorderid"_s), u"B%1"_s.arg(expected));
        m_query->NextRow();
    }
    QVERIFY(m_query->AtEnd());
    QCOMPARE(m_query->RowNumber(), 3);
    m_query->NextRow(); // past the end stays at the end
    QVERIFY(m_query->AtEnd());
}

void TestStoreQuery::emptyResult()
{
    m_query->ClearSql();
    m_query->AddSqlLine(u"select * from _Account"_s);
    m_query->OpenQuery();
    QVERIFY(m_query->IsEmpty());
    QVERIFY(m_query->AtEnd());
    QCOMPARE(m_query->RowCount(), 0);
    QCOMPARE(m_query->RowNumber(), 0);
    QCOMPARE(m_query->FieldCount(), 6); // uniqid, ntype, UserName, Password, remark, in_day
}

void TestStoreQuery::closeAndOpenRerunsStatement()
{
    m_query->ClearSql();
    m_query->AddSqlLine(u"select count(*) as n from _Account"_s);
    m_query->OpenQuery();
    QCOMPARE(m_query->FieldInteger(u"N"_s), 0);
    m_query->CloseQuery();
    QVERIFY(m_query->AtEnd());
    QCOMPARE(m_query->FieldCount(), 0);

    StoreQuery other(*m_store);
    other.AddSqlLine(u"Insert Into _Account(ntype,UserName) select 0,'bob'"_s);
    other.ExecuteStatement();
    m_query->OpenQuery();
    QCOMPARE(m_query->FieldInteger(u"n"_s), 1);
}

void TestStoreQuery::fieldsConvert()
{
    run({u"Insert Into TB_Order_Source(trade_status,bizOrderId,real_price,post_fee,addr)"_s,
         u"select 2,'  42 ',1234.5678,12,'abc'"_s});
    m_query->ClearSql();
    m_query->AddSqlLine(u"select * from TB_Order_Source"_s);
    m_query->OpenQuery();
    QCOMPARE(m_query->FieldInteger(u"trade_status"_s), 2);
    QCOMPARE(m_query->FieldInteger(u"bizOrderId"_s), 42);
    QCOMPARE(m_query->FieldMoney(u"real_price"_s).units(), 12345678);
    QCOMPARE(m_query->FieldMoney(u"real_price"_s).toText(), u"1234.57"_s);
    QCOMPARE(m_query->FieldMoney(u"post_fee"_s).toText(), u"12.00"_s);
    QCOMPARE(m_query->FieldMoney(u"logistics_id"_s).toText(), u"0.00"_s); // null
    QCOMPARE(m_query->FieldInteger(u"doctype"_s), 0);                     // null
    QVERIFY_THROWS_EXCEPTION(AppError, static_cast<void>(m_query->FieldInteger(u"addr"_s)));
    QVERIFY_THROWS_EXCEPTION(AppError, static_cast<void>(m_query->FieldMoney(u"addr"_s)));
    QVERIFY_THROWS_EXCEPTION(AppError, static_cast<void>(m_query->FieldDateTime(u"addr"_s)));
}

void TestStoreQuery::fieldAtGivesColumnByPosition()
{
    run({u"Insert Into TB_Order_Source(trade_status,logistics_id)"_s, u"select 5,'W9'"_s});
    m_query->ClearSql();
    m_query->AddSqlLine(u"select b.trade_status, b.logistics_id, b.addr from TB_Order_Source b"_s);
    m_query->OpenQuery();
    QCOMPARE(m_query->FieldCount(), 3);
    const FieldValue status = m_query->FieldAt(0);
    QCOMPARE(status.name(), u"trade_status"_s);
    QCOMPARE(status.integer(), 5);
    QCOMPARE(m_query->FieldAt(1).text(), u"W9"_s);
    const FieldValue addr = m_query->FieldAt(m_query->FieldCount() - 1);
    QVERIFY(addr.isNull());
    QCOMPARE(addr.text(), QString());
    QVERIFY_THROWS_EXCEPTION(AppError, static_cast<void>(m_query->FieldAt(3)));
}

void TestStoreQuery::textIntoAnOwnBufferIsTheTextAsRead_data()
{
    QTest::addColumn<QString>("value");  // a statement's expression
    QTest::addColumn<QString>("before"); // what the buffer held
    QTest::newRow("plain, into a longer text") << u"'YT100'"_s << u"浙江省杭州市西湖区文三路"_s;
    QTest::newRow("wide, into a shorter one") << u"'浙江省杭州市西湖区'"_s << u"ab"_s;
    QTest::newRow("beyond the basic plane") << u"'张三😀'"_s << u"上海市上海市浦东新区"_s;
    QTest::newRow("empty") << u"''"_s << u"abc"_s;
    QTest::newRow("null") << u"null"_s << u"abc"_s;
    QTest::newRow("number") << u"42"_s << u"abc"_s;
    QTest::newRow("into nothing") << u"'杭州'"_s << QString();
}

// The one way a text is read, whether into a new text or into one a row read before leaves.
void TestStoreQuery::textIntoAnOwnBufferIsTheTextAsRead()
{
    QFETCH(QString, value);
    QFETCH(QString, before);
    m_query->ClearSql();
    m_query->AddSqlLine(u"select "_s + value + u" as v"_s);
    m_query->OpenQuery();
    QString text = before;
    text.detach();
    m_query->FieldTextInto(0, text);
    QCOMPARE(text, m_query->FieldAt(0).text());
    QCOMPARE(text, m_query->FieldTextAt(0));
}

void TestStoreQuery::repeatedValuesAreTold()
{
    m_query->ClearSql();
    m_query->AddSqlLine(u"select 'a' as t, 1 as n union all select 'a', 1 union all select 'ab', 1"
                        " union all select null, 2 union all select null, 2"_s);
    m_query->OpenQuery();
    QVERIFY(!m_query->FieldRepeatsAt(0)); // the first row repeats nothing
    QStringList repeats;
    for (; !m_query->AtEnd(); m_query->NextRow())
        repeats
            << u"%1%2"_s.arg(int(m_query->FieldRepeatsAt(0))).arg(int(m_query->FieldRepeatsAt(1)));
    QCOMPARE(repeats, (QStringList{u"00"_s, u"11"_s, u"01"_s, u"00"_s, u"11"_s}));
}

void TestStoreQuery::failuresCarryEngineMessage_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("message");       // SQLite's
    QTest::addColumn<QString>("serverMessage"); // PostgreSQL's

    QTest::newRow("missing table")
        << u"select * from TB_Nothing"_s << true << u"no such table: TB_Nothing"_s
        << u"relation \"tb_nothing\" does not exist"_s;
    QTest::newRow("missing column")
        << u"update _parameter set nosuch=1"_s << false << u"no such column: nosuch"_s
        << u"column \"nosuch\" of relation \"_parameter\" does not exist"_s;
    QTest::newRow("syntax") << u"selec * from _parameter"_s << true << u"syntax error"_s
                            << u"syntax error"_s;
    QTest::newRow("two statements") << u"delete from _Account; delete from _parameter"_s << false
                                    << u"一次只能执行一条语句"_s << u"一次只能执行一条语句"_s;
    QTest::newRow("no statement") << QString() << true << u"没有要执行的语句"_s
                                  << u"没有要执行的语句"_s;
}

void TestStoreQuery::failuresCarryEngineMessage()
{
    QFETCH_GLOBAL(QString, backend);
    QFETCH(QString, sql);
    QFETCH(bool, open);
    QFETCH(QString, message);
    QFETCH(QString, serverMessage);
    if (backend == u"postgresql"_s)
        message = serverMessage;

    m_query->ClearSql();
    m_query->AddSqlLine(sql);
    try {
        open ? m_query->OpenQuery() : m_query->ExecuteStatement();
        QFAIL("the statement ran");
    } catch (const AppError &error) {
        QVERIFY2(error.message().contains(message), qPrintable(error.message()));
    }
    QCOMPARE(rows({u"select count(*) from _parameter"_s}), QStringList{u"7"_s});
}

void TestStoreQuery::fieldMisuseIsReported()
{
    QVERIFY_THROWS_EXCEPTION(AppError,
                             static_cast<void>(m_query->FieldText(u"NM"_s))); // never opened
    m_query->AddSqlLine(u"select * from _parameter where NM=0"_s);
    m_query->OpenQuery();
    QVERIFY_THROWS_EXCEPTION(AppError, static_cast<void>(m_query->FieldText(u"nosuch"_s)));
    m_query->NextRow();
    QVERIFY_THROWS_EXCEPTION(AppError,
                             static_cast<void>(m_query->FieldText(u"NM"_s))); // past the last row
}

void TestStoreQuery::getParameterTrimsAndMissingKeyIsEmpty()
{
    SetParameter(*m_query, BoughtDaysBackParameter, u" \t7 \r\n"_s);
    QCOMPARE(GetParameter(*m_query, BoughtDaysBackParameter), u"7"_s);
    QCOMPARE(rows({u"select ParaValue from _parameter where NM=40"_s}),
             QStringList{u" \t7 \r\n"_s});

    SetParameter(*m_query, LastBuyAccountParameter, u"O'Hara:店铺"_s);
    QCOMPARE(GetParameter(*m_query, LastBuyAccountParameter), u"O'Hara:店铺"_s);

    QCOMPARE(GetParameter(*m_query, 99), QString());
    QVERIFY(m_query->IsEmpty()); // left open on its empty result
}

void TestStoreQuery::setParameterOfMissingKeyChangesNothing()
{
    const QStringList before = rows({u"select * from _parameter order by NM"_s});
    SetParameter(*m_query, 99, u"x"_s);
    QCOMPARE(rows({u"select * from _parameter order by NM"_s}), before);
    QCOMPARE(GetParameter(*m_query, 99), QString());
}

void TestStoreQuery::transactionCommitsWhole()
{
    {
        StoreTransaction transaction(*m_store);
        insertSoldOrder(u"1"_s, u"2024-01-01 00:00:00"_s, 2, u"a"_s, u"r"_s, u"m"_s, u"p"_s);
        insertSoldOrder(u"2"_s, u"2024-01-01 00:00:00"_s, 2, u"a"_s, u"r"_s, u"m"_s, u"p"_s);
        transaction.commit();
        QVERIFY(!transaction.isOpen());
    }
    QCOMPARE(rows({u"select bizOrderId from TB_Order_Object order by bizOrderId"_s}),
             QStringList({u"1"_s, u"2"_s}));
}

void TestStoreQuery::transactionRollsBackUnlessCommitted()
{
    insertSoldOrder(u"1"_s, u"2024-01-01 00:00:00"_s, 2, u"a"_s, u"r"_s, u"m"_s, u"p"_s);
    try {
        StoreTransaction transaction(*m_store);
        run({u"delete from TB_Order_Object"_s});
        insertSoldOrder(u"2"_s, u"not a date"_s, 2, u"a"_s, u"r"_s, u"m"_s, u"p"_s);
        transaction.commit();
        QFAIL("the bad date was stored");
    } catch (const AppError &) {
    }
    QCOMPARE(rows({u"select bizOrderId from TB_Order_Object"_s}), QStringList{u"1"_s});

    StoreTransaction explicitRollback(*m_store);
    run({u"delete from TB_Order_Object"_s});
    explicitRollback.rollback();
    QCOMPARE(rows({u"select bizOrderId from TB_Order_Object"_s}), QStringList{u"1"_s});
}

void TestStoreQuery::transactionsDoNotNest()
{
    StoreTransaction outer(*m_store);
    QVERIFY_THROWS_EXCEPTION(AppError, [this] { StoreTransaction inner(*m_store); }());
    QVERIFY(outer.isOpen());
    outer.commit();
}

void TestStoreQuery::boundTextArrivesExactly_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("quote") << u"12 O'Hara Road"_s;
    QTest::newRow("statement end and comment") << u"x'); delete from _parameter; --"_s;
    QTest::newRow("question mark") << u"?"_s;
    QTest::newRow("Chinese with a line break") << u"上海市\r\n浦东新区"_s;
    QTest::newRow("empty stays empty, not null") << QString();
    QTest::newRow("long") << QString(10000, u'长');
}

void TestStoreQuery::boundTextArrivesExactly()
{
    QFETCH(QString, text);
    m_query->ClearSql();
    m_query->AddSqlLine(u"Insert Into TB_Order_Source(addr,receiver_name)"_s);
    m_query->AddSqlLine(u"select ?,?"_s);
    m_query->BindText(1, text);
    m_query->BindText(2, u"r"_s);
    m_query->ExecuteStatement();

    m_query->ClearSql();
    m_query->AddSqlLine(u"select addr,case when addr is null then 'null' else 'text' end as kind"
                        " from TB_Order_Source where addr=?"_s);
    m_query->BindText(1, text);
    m_query->OpenQuery();
    QCOMPARE(m_query->RowCount(), 1);
    QCOMPARE(m_query->FieldText(u"addr"_s), text);
    QCOMPARE(m_query->FieldText(u"kind"_s), u"text"_s);
    QCOMPARE(rows({u"select count(*) from _parameter"_s}), QStringList{u"7"_s});
}

void TestStoreQuery::boundStatementRunsAgainWithNewValues()
{
    m_query->ClearSql();
    m_query->AddSqlLine(u"Insert Into TB_Order_Source(nick,bizOrderId,addr) select ?,?,?"_s);
    m_query->BindText(1, u"buyer"_s);
    for (const QString &number : {u"1"_s, u"2"_s, u"3"_s}) {
        m_query->BindText(2, number); // the first value stays bound, the third is never bound
        m_query->ExecuteStatement();
    }
    QCOMPARE(rows({u"select nick,bizOrderId,addr from TB_Order_Source order by uniqid"_s}),
             QStringList({u"buyer|1|<null>"_s, u"buyer|2|<null>"_s, u"buyer|3|<null>"_s}));

    // A changed text drops the values bound before.
    m_query->ClearSql();
    m_query->AddSqlLine(u"select count(*) from TB_Order_Source where nick=?"_s);
    m_query->BindText(1, u"buyer"_s);
    m_query->AddSqlLine(u"and bizOrderId='2'"_s);
    m_query->OpenQuery();
    QCOMPARE(m_query->FieldAt(0).text(), u"0"_s);
    m_query->BindText(1, u"buyer"_s);
    m_query->OpenQuery();
    QCOMPARE(m_query->FieldAt(0).text(), u"1"_s);
    m_query->OpenQuery(); // opened again with the same value
    QCOMPARE(m_query->FieldAt(0).text(), u"1"_s);

    QVERIFY_THROWS_EXCEPTION(AppError, m_query->BindText(2, u"no such placeholder"_s));
    m_query->ClearSql();
    m_query->AddSqlLine(u"select nosuchcolumn from TB_Order_Source where nick=?"_s);
    QVERIFY_THROWS_EXCEPTION(AppError, m_query->BindText(1, u"buyer"_s));
}

void TestStoreQuery::valuesBoundAgainAsTheyWereAreKept()
{
    // Every value bound for every row, as a writer of many rows binds them: a value bound as it
    // was stays, one that changes between a text, an empty text and null is bound anew.
    m_query->SetSql(u"Insert Into TB_Order_Source(nick,bizOrderId,addr) values (?,?,?)"_s);
    const QList<std::array<std::optional<QString>, 3>> rowsBound{
        {u"buyer"_s, u"1"_s, std::nullopt}, {u"buyer"_s, u"2"_s, u""_s},
        {u"buyer"_s, u"3"_s, u""_s},        {std::nullopt, u"4"_s, u"a"_s},
        {u""_s, u"5"_s, std::nullopt},      {u""_s, u"6"_s, std::nullopt}};
    for (const auto &values : rowsBound) {
        for (int position = 1; position <= 3; ++position)
            m_query->BindValue(position, values.at(position - 1));
        m_query->ExecuteStatement();
    }
    QCOMPARE(rows({u"select nick,bizOrderId,addr from TB_Order_Source order by uniqid"_s}),
             (QStringList{u"buyer|1|<null>"_s, u"buyer|2|"_s, u"buyer|3|"_s, u"<null>|4|a"_s,
                          u"|5|<null>"_s, u"|6|<null>"_s}));
}

QTEST_GUILESS_MAIN(TestStoreQuery)
#include "tst_storequery.moc"
