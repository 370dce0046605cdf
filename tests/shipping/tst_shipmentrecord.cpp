#include "base/debugtrace.h"
#include "base/messagebox.h"
#include "shipping/shipmentrecord.h"
#include "store/storequery.h"
#include "support/recordedprompts.h"
#include "support/teststore.h"

#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

// Writing a confirmed shipment back to the sold table.
class TestShipmentRecord : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void shipmentUpdatesEverySoldRecordOfTheOrder();
    void failureIsShownAndTracedNotRaised();

private:
    void insertSoldOrder(const QString &seller, const QString &orderNumber, int status);
    [[nodiscard]] QList<QStringList> soldRows();

    RecordedPrompts m_prompts;
    std::optional<TestStore> m_store;
    std::optional<StoreQuery> m_query;
    QList<MessageRequest> m_messages;
};

void TestShipmentRecord::init()
{
    m_store.emplace();
    QVERIFY(m_store->store);
    m_query.emplace(*m_store->store);
    m_messages.clear();
    m_prompts.setAnswerer([this](const MessageRequest &request) {
        m_messages.append(request);
        return MessageBox::Ok;
    });
}

void TestShipmentRecord::cleanup()
{
    m_prompts.setAnswerer({});
    m_query.reset();
    m_store.reset();
}

void TestShipmentRecord::insertSoldOrder(const QString &seller, const QString &orderNumber,
                                         int status)
{
    m_query->ClearSql();
    m_query->AddSqlLine(u"Insert Into TB_Order_Object(doctype,nick,trade_status,bizOrderId,"
                        "dealtime,real_price,post_fee,consign_time,logistics_type,"
                        "logistics_company,logistics_id,addr,seller_nick)"_s);
    m_query->AddSqlLine(u"select 0,'buyer',%1,'%2','2024-01-15 10:00:00',10,0,null,'','','',"
                        "'addr','%3'"_s.arg(status)
                            .arg(orderNumber, seller));
    m_query->ExecuteStatement();
}

QList<QStringList> TestShipmentRecord::soldRows()
{
    m_query->ClearSql();
    m_query->AddSqlLine(u"select * from TB_Order_Object order by uniqid"_s);
    m_query->OpenQuery();
    QList<QStringList> rows;
    for (; !m_query->AtEnd(); m_query->NextRow()) {
        QStringList row;
        for (const char *column : {"seller_nick", "bizOrderId", "trade_status", "logistics_type",
                                   "logistics_company", "logistics_id", "consign_time"})
            row << m_query->FieldText(QString::fromLatin1(column));
        rows << row;
    }
    m_query->CloseQuery();
    return rows;
}

void TestShipmentRecord::shipmentUpdatesEverySoldRecordOfTheOrder()
{
    insertSoldOrder(u"seller1"_s, u"1001"_s, 2);
    insertSoldOrder(u"seller2"_s, u"1001"_s, 2);
    insertSoldOrder(u"seller1"_s, u"1002"_s, 2);
    DebugTrace trace;

    SaveSendStatus(*m_query, trace, m_prompts, u"1001"_s, u"快递"_s, u"O'Hara Express"_s,
                   u"SF100"_s);

    QCOMPARE(
        soldRows(),
        (QList<QStringList>{
            {u"seller1"_s, u"1001"_s, u"1"_s, u"快递"_s, u"O'Hara Express"_s, u"SF100"_s, u""_s},
            {u"seller2"_s, u"1001"_s, u"1"_s, u"快递"_s, u"O'Hara Express"_s, u"SF100"_s, u""_s},
            {u"seller1"_s, u"1002"_s, u"2"_s, u""_s, u""_s, u""_s, u""_s}}));
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(trace.lines(), QStringList{u"_Debug"_s});
}

void TestShipmentRecord::failureIsShownAndTracedNotRaised()
{
    insertSoldOrder(u"seller1"_s, u"1001"_s, 2);
    m_query->ClearSql();
    m_query->AddSqlLine(u"CREATE TRIGGER refuse BEFORE UPDATE ON TB_Order_Object"_s);
    m_query->AddSqlLine(u"BEGIN SELECT RAISE(ABORT,'store refused'); END"_s);
    m_query->ExecuteStatement();
    DebugTrace trace;

    SaveSendStatus(*m_query, trace, m_prompts, u"1001"_s, u"虚拟物品"_s, u""_s, u"W1"_s);

    QCOMPARE(m_messages.size(), 1);
    QVERIFY(m_messages.at(0).text.contains(u"store refused"_s));
    QCOMPARE(m_messages.at(0).caption, u"提示"_s);
    QCOMPARE(m_messages.at(0).icon, MessageBox::Critical);
    QCOMPARE(trace.lines(),
             (QStringList{u"_Debug"_s, u"ERR:update TB_Order_Object set trade_status=1,"
                                       "logistics_type=?,logistics_company=?,logistics_id=?\r\n"
                                       "where bizOrderId=?\r\n"
                                       "-- '虚拟物品','','W1','1001'"_s}));
    QCOMPARE(soldRows().at(0).at(2), u"2"_s);
}

QTEST_GUILESS_MAIN(TestShipmentRecord)
#include "tst_shipmentrecord.moc"
