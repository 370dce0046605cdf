#include "store/parameters.h"
#include "store/store.h"
#include "store/storequery.h"
#include "support/testserver.h"
#include "textutil/apperror.h"

#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;

// Opening a store on a real PostgreSQL server: creating the schema in an empty database, the
// checks that refuse to open, and the migration of an older schema.
class TestServerStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void emptyDatabaseGetsSchemaAndDefaults();
    void reopenedDatabaseKeepsItsRows();
    void olderSchemaIsMigratedKeepingItsRows();
    void refusals_data();
    void refusals();
    void passwordComesFromTheEnvironment();

private:
    [[nodiscard]] QStringList column(Store &store, const QString &sql);

    TestServer *m_server = nullptr;
    QString m_connection; // a new, empty database for each test
};

void TestServerStore::initTestCase()
{
    m_server = TestServer::instance();
    QVERIFY2(m_server, qPrintable(TestServer::error()));
}

void TestServerStore::init()
{
    m_connection = m_server->createDatabase();
}

QStringList TestServerStore::column(Store &store, const QString &sql)
{
    StoreQuery query(store);
    query.AddSqlLine(sql);
    query.OpenQuery();
    QStringList values;
    for (; !query.AtEnd(); query.NextRow())
        values << query.FieldAt(0).text();
    return values;
}

void TestServerStore::emptyDatabaseGetsSchemaAndDefaults()
{
    const std::unique_ptr<Store> store = Store::openServer(m_connection);
    QCOMPARE(store->backend(), StoreBackend::Postgresql);
    QCOMPARE(column(*store, u"select version from _schema_version"_s),
             QStringList{QString::number(Store::schemaVersion)});
    QCOMPARE(column(*store, u"select count(*) from _parameter"_s), QStringList{u"7"_s});
    StoreQuery settings(*store);
    QCOMPARE(GetParameter(settings, SoldDaysBackParameter), u"7"_s);
    QVERIFY(column(*store, u"select count(*) from TB_Logistics"_s).value(0).toInt() > 0);
    // The date-time check holds on the server too.
    StoreQuery query(*store);
    query.AddSqlLine(u"Insert Into TB_Order_Object(dealtime) values ('2024/05/10 12:00')"_s);
    QVERIFY_THROWS_EXCEPTION(AppError, query.ExecuteStatement());
}

void TestServerStore::reopenedDatabaseKeepsItsRows()
{
    {
        const std::unique_ptr<Store> store = Store::openServer(m_connection);
        StoreQuery settings(*store);
        SetParameter(settings, LastSellAccountParameter, u"shop01"_s);
    }
    const std::unique_ptr<Store> store = Store::openServer(m_connection);
    StoreQuery settings(*store);
    QCOMPARE(GetParameter(settings, LastSellAccountParameter), u"shop01"_s);
    QCOMPARE(column(*store, u"select count(*) from _parameter"_s), QStringList{u"7"_s});
}

void TestServerStore::olderSchemaIsMigratedKeepingItsRows()
{
    {
        // A database as the version before left it.
        const std::unique_ptr<Store> store = Store::openServer(m_connection);
        StoreQuery query(*store);
        for (const QString &sql :
             {u"DROP INDEX TB_Order_Source_waybill_key, TB_Order_Object_waybill_key,"
              " TB_Order_Object_addr, TB_Order_Object_receiver, TB_Order_Object_match"_s,
              u"DROP INDEX TB_Order_Source_logistics_id"_s,
              u"ALTER TABLE _Account DROP COLUMN in_day"_s,
              u"ALTER TABLE TB_Ship_Journal DROP COLUMN purchase_order, DROP COLUMN purchase_nick,"
              " DROP COLUMN purchase_amount"_s,
              u"DROP TABLE TB_Parcel_Track"_s, u"DELETE FROM _parameter WHERE NM=70"_s,
              u"ALTER TABLE TB_Ship_Journal DROP COLUMN operator_name"_s,
              u"DROP INDEX TB_Order_Source_match"_s,
              u"ALTER TABLE TB_Order_Source DROP COLUMN match_mobile, DROP COLUMN match_name,"
              " DROP COLUMN match_addr, ALTER COLUMN nick TYPE TEXT COLLATE \"default\""_s,
              u"ALTER TABLE TB_Order_Object DROP COLUMN match_mobile, DROP COLUMN match_name,"
              " DROP COLUMN match_addr, ALTER COLUMN seller_nick TYPE TEXT COLLATE \"default\""_s,
              u"ALTER TABLE _Account ALTER COLUMN UserName TYPE TEXT COLLATE \"default\""_s,
              // The indexes that hold it go with it.
              u"ALTER TABLE TB_Order_Source DROP COLUMN refund_state"_s,
              u"ALTER TABLE TB_Order_Object DROP COLUMN refund_state"_s,
              u"Insert Into TB_Order_Source(nick,bizOrderId) values ('Buyer01 ','2001')"_s,
              u"Insert Into TB_Ship_Journal(bizOrderId,state) values ('8001','confirmed')"_s,
              u"update _schema_version set version=2"_s}) {
            query.ClearSql();
            query.AddSqlLine(sql);
            query.ExecuteStatement();
        }
    }
    const std::unique_ptr<Store> store = Store::openServer(m_connection);
    QCOMPARE(column(*store, u"select version from _schema_version"_s),
             QStringList{QString::number(Store::schemaVersion)});
    QCOMPARE(column(*store, u"select bizOrderId||'|'||coalesce(operator_name,'<null>')"
                            " from TB_Ship_Journal"_s),
             QStringList{u"8001|<null>"_s});
    // The member names compare without regard to case and trailing blanks, as in the file.
    QCOMPARE(column(*store, u"select bizOrderId from TB_Order_Source where nick='BUYER01'"_s),
             QStringList{u"2001"_s});
    QCOMPARE(column(*store, u"select count(*) from TB_Order_Source where match_mobile is null"_s),
             QStringList{u"1"_s});
}

void TestServerStore::refusals_data()
{
    QTest::addColumn<QString>("prepare");    // a statement run on the database first, as superuser
    QTest::addColumn<QString>("connection"); // %1: the database's own connection string
    QTest::addColumn<QString>("message");

    QTest::newRow("server unreachable")
        << QString() << u"host=/nonexistent-folder dbname=shop user=seller"_s
        << u"无法连接数据库服务器"_s;
    QTest::newRow("wrong password")
        << QString() << u"%1 user=seller password=wrong"_s << u"数据库服务器拒绝登录"_s;
    QTest::newRow("no such database")
        << QString() << u"%1 dbname=nosuchdatabase"_s << u"没有这个数据库或用户"_s;
    QTest::newRow("schema of a newer program")
        << u"update _schema_version set version=99"_s << u"%1"_s << u"较新版本"_s;
    QTest::newRow("another program's tables")
        << u"CREATE TABLE orders (id integer)"_s << u"%1"_s << u"不是本程序的数据库"_s;
    QTest::newRow("a table missing")
        << u"DROP TABLE TB_Logistics"_s << u"%1"_s << u"缺少数据表 TB_Logistics"_s;
}

void TestServerStore::refusals()
{
    QFETCH(QString, prepare);
    QFETCH(QString, connection);
    QFETCH(QString, message);

    const QString database = m_connection.section(u"dbname="_s, 1).section(u' ', 0, 0);
    if (prepare.contains(u"_schema_version"_s) || prepare.contains(u"TB_Logistics"_s))
        Store::openServer(m_connection).reset();
    if (!prepare.isEmpty())
        m_server->execute(database, prepare);
    try {
        Store::openServer(connection.contains(u"%1"_s) ? connection.arg(m_connection) : connection)
            .reset();
        QFAIL("the store opened");
    } catch (const AppError &error) {
        QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        // One message, not a list of the server's lines.
        QVERIFY2(!error.message().contains(u'\n'), qPrintable(error.message()));
    }
    // A refused database was left as it was: still no schema where there was none.
    if (prepare.startsWith(u"CREATE TABLE orders"_s)) {
        try {
            m_server->execute(database, u"select 1 from _schema_version"_s);
            QFAIL("a schema was created beside another program's tables");
        } catch (const AppError &) {
        }
    }
}

void TestServerStore::passwordComesFromTheEnvironment()
{
    qputenv("PGPASSWORD", TestServer::sellerPassword);
    const auto unset = qScopeGuard([] { qunsetenv("PGPASSWORD"); });
    const std::unique_ptr<Store> store = Store::openServer(m_connection + u" user=seller"_s);
    QCOMPARE(column(*store, u"select current_user"_s), QStringList{u"seller"_s});
}

QTEST_GUILESS_MAIN(TestServerStore)
#include "tst_serverstore.moc"
