#include "store/accountregistry.h"
#include "store/journaltable.h"
#include "store/logisticscompanies.h"
#include "store/matchkeystore.h"
#include "store/ordertable.h"
#include "store/parameters.h"
#include "store/sqltext.h"
#include "store/storequery.h"
#include "store/storetransaction.h"
#include "support/teststore.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Every table's writer binds its values: a text that would end or change a statement written
// into its text is stored and found again as it is, on both engines.
class TestTableWriters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void orderRows_data() { addValues(); }
    void orderRows();
    void orderColumnsAreEveryColumnOfTheTables();
    void orderRowWriterWritesEveryColumn_data() { addValues(); }
    void orderRowWriterWritesEveryColumn();
    void journal_data() { addValues(); }
    void journal();
    void logistics_data() { addValues(); }
    void logistics();
    void accounts_data() { addValues(); }
    void accounts();

private:
    static void addValues();

    std::unique_ptr<TestStore> m_store;
};

void TestTableWriters::initTestCase_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString &backend : TestBackends())
        QTest::newRow(qPrintable(backend)) << backend;
}

void TestTableWriters::init()
{
    QFETCH_GLOBAL(QString, backend);
    m_store = std::make_unique<TestStore>(backend);
    QVERIFY(m_store->store);
}

void TestTableWriters::cleanup()
{
    m_store.reset();
}

void TestTableWriters::addValues()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("single quote") << u"O'Neil"_s;
    QTest::newRow("backslash") << uR"(C:\temp\)"_s;
    QTest::newRow("backslash before a quote") << uR"(a\'b)"_s;
    QTest::newRow("statement end") << u"x'); delete from TB_Order_Object; --"_s;
    QTest::newRow("placeholder and wildcards") << u"? $1 %_"_s;
    QTest::newRow("double quote and Chinese") << u"\"张三\"的店"_s;
}

void TestTableWriters::orderRows()
{
    QFETCH(QString, value);
    Store &store = *m_store->store;
    StoreQuery query(store);
    OrderRowValues row;
    row.nick = value;
    row.tradeStatus = 2;
    row.bizOrderId = value;
    row.dealtime = u"2024-05-03 10:00:00"_s;
    row.realPrice = u"12.5"_s;
    row.postFee = u"0"_s;
    row.addr = value;
    row.sellerNick = value;
    row.receiverName = value;
    row.receiverMobile = value;
    row.receiverPhone = value;
    for (Side side : {Side::Bought, Side::Sold})
        InsertOrderRow(query, side, row);
    WriteSendStatus(query, value, value, value, value);

    const QString select = u"select nick,bizOrderId,addr,seller_nick,receiver_name,"
                           "receiver_mobile,receiver_phone,consign_time from "_s;
    const QString stored = QStringList(7, value).join(u'|') + u'|';
    QCOMPARE(SelectedRows(store, select + OrderTable(Side::Bought)), QStringList{stored});
    QCOMPARE(SelectedRows(store, select + OrderTable(Side::Sold)), QStringList{stored});
    QCOMPARE(SelectedRows(store, u"select trade_status,logistics_type,logistics_company,"
                                 "logistics_id from TB_Order_Object"_s),
             QStringList{u"1|"_s + QStringList(3, value).join(u'|')});

    DeleteAccountOrders(query, Side::Sold, value);
    QCOMPARE(SelectedRows(store, u"select count(*) from TB_Order_Object"_s), QStringList{u"0"_s});
    QCOMPARE(SelectedRows(store, u"select count(*) from TB_Order_Source"_s), QStringList{u"1"_s});
}

void TestTableWriters::orderColumnsAreEveryColumnOfTheTables()
{
    Store &store = *m_store->store;
    StoreQuery query(store);
    const QStringList written = OrderColumns() + MatchKeyColumnList().split(u',');
    for (Side side : {Side::Bought, Side::Sold}) {
        InsertOrderRow(query, side, OrderRowValues());
        QCOMPARE(query.SqlText(), u"Insert Into "_s + OrderTable(side) + u"(\r\n"_s +
                                      written.join(u',') + u")\r\nvalues ("_s +
                                      QStringList(written.size(), u"?"_s).join(u',') + u')');
        // Every column of the table but the uniqid the store draws is written.
        query.SetSql(u"select * from "_s + OrderTable(side));
        query.OpenQuery();
        QCOMPARE(query.FieldCount(), written.size() + 1);
        for (const QString &column : written + QStringList{u"uniqid"_s})
            QVERIFY_THROWS_NO_EXCEPTION((void)query.FieldIsNull(column));
        query.CloseQuery();
    }
}

void TestTableWriters::orderRowWriterWritesEveryColumn()
{
    QFETCH(QString, value);
    Store &store = *m_store->store;
    StoreQuery query(store);
    OrderRowValues row;
    row.doctype = 2;
    row.tradeStatus = 1;
    row.bizOrderId = value;
    row.bizOrderIdFk = value;
    row.dealtime = u"2024-05-03 10:00:00"_s;
    row.logisticsType = value;
    row.logisticsCompany = value;
    row.logisticsId = value + u"\t\\N\n"_s; // what a COPY row must escape
    row.addr = value;
    row.sellerNick = value;
    row.receiverName = value;
    row.receiverMobile = value;
    row.receiverPhone = value;
    row.refundState = u"退款中"_s;
    {
        StoreTransaction transaction(store);
        OrderRowWriter writer(store, query, Side::Sold);
        writer.addRow(row);
        row.bizOrderId += u'2';
        row.refundState.reset();
        writer.addRow(row);
        writer.flush();
        transaction.commit();
    }

    query.SetSql(u"select * from TB_Order_Object order by uniqid"_s);
    query.OpenQuery();
    QStringList stored;
    for (; !query.AtEnd(); query.NextRow()) {
        QStringList values;
        for (const QString &column : OrderColumns() + MatchKeyColumnList().split(u',')) {
            if (query.FieldIsNull(column))
                values.append(u"<null>"_s);
            else if (column.endsWith(u"time"_s))
                values.append(DateTimeText(query.FieldDateTime(column)));
            else
                values.append(query.FieldText(column));
        }
        stored.append(values.join(u'|'));
    }
    const QStringList keys = MatchKeyValues(value, value, value, value);
    const QString common = value + u'|' + value + u'|' + value + u"\t\\N\n|"_s + value + u'|' +
                           value + u'|' + value + u'|' + value + u'|' + value + u'|';
    QCOMPARE(stored, (QStringList{u"2|<null>|1|"_s + value + u'|' + value +
                                      u"|2024-05-03 10:00:00|<null>|<null>|<null>|"_s + common +
                                      u"退款中|"_s + keys.join(u'|'),
                                  u"2|<null>|1|"_s + value + u"2|"_s + value +
                                      u"|2024-05-03 10:00:00|<null>|<null>|<null>|"_s + common +
                                      u"<null>|"_s + keys.join(u'|')}));
}

void TestTableWriters::journal()
{
    QFETCH(QString, value);
    JournalTable journal(*m_store->store);
    JournalEntry entry;
    entry.orderNumber = value;
    entry.sellerNick = value;
    entry.kind = value;
    entry.shippingMethod = value;
    entry.company = value;
    entry.waybill = value;
    const qint64 id = journal.insert(entry, JournalState::posting(), QString());
    QCOMPARE(journal.unsettledOfSeller(value).size(), 1);
    journal.settle(id, JournalState::confirmed(), value);

    const QList<JournalEntry> standing = journal.standingOfOrder(value);
    QCOMPARE(standing.size(), 1);
    const JournalEntry &read = standing.first();
    QCOMPARE(read.id, id);
    for (const QString &text : {read.orderNumber, read.sellerNick, read.kind, read.shippingMethod,
                                read.company, read.waybill, read.reason})
        QCOMPARE(text, value);
    QCOMPARE(read.state, JournalState::confirmed());
    QCOMPARE(journal.search(value).size(), 1);
    QCOMPARE(journal.confirmedWaybills({value, u"other"_s}, 1),
             (QHash<QString, QStringList>{{value, {value}}}));
}

void TestTableWriters::logistics()
{
    QFETCH(QString, value);
    StoreQuery query(*m_store->store);
    DeleteAllCompanies(query);
    InsertCompany(query, {value, value, value});
    const std::optional<LogisticsCompany> named = CompanyNamed(query, value);
    QVERIFY(named);
    QCOMPARE(named->companyId, value);
    QCOMPARE(named->buttonId, value);
    QCOMPARE(FindCompanies(query, value).size(), std::size_t(1));

    SetParameter(query, LastSellAccountParameter, value);
    QCOMPARE(GetParameter(query, LastSellAccountParameter), value);
}

void TestTableWriters::accounts()
{
    QFETCH(QString, value);
    AccountRegistry registry(*m_store->store, m_store->keys);
    Account account;
    account.kind = Account::Sell;
    account.userName = value;
    account.storedPassword = value;
    account.remark = value;
    registry.add(account);
    QVERIFY(registry.nameTaken(value, Account::Sell, 0));
    QVERIFY(!registry.nameTaken(value, Account::Buy, 0));

    std::vector<Account> stored = registry.accountsByKind();
    QCOMPARE(stored.size(), std::size_t(1));
    QCOMPARE(stored.front().userName, value);
    QCOMPARE(stored.front().storedPassword, value);
    QVERIFY(!registry.nameTaken(value, Account::Sell, stored.front().uniqid));

    stored.front().remark = value + value;
    registry.modify(stored.front());
    QCOMPARE(registry.accountsByKind().front().remark, value + value);
    registry.remove({stored.front().uniqid});
    QVERIFY(registry.accountsByKind().empty());
}

QTEST_GUILESS_MAIN(TestTableWriters)
#include "tst_tablewriters.moc"
