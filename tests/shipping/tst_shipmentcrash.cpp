#include "accountregistry.h"
#include "consignarea.h"
#include "datamodule.h"
#include "marketsimulator.h"
#include "programfolder.h"
#include "scriptrun.h"
#include "startup.h"
#include "storequery.h"

#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// What survives a crash of the program during a batch: the built program is killed (SIGKILL)
// after the marketplace received a shipment and before the program saw the answer, then started
// again. The order must neither be posted a second time nor stay "买家已付款".
class TestShipmentCrash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedBetweenThePostAndTheWriteBack();

private:
    void seed();
    [[nodiscard]] QStringList storeRows(const QString &sql, const QStringList &columns);
    [[nodiscard]] int consignPosts(const QString &order) const;

    std::unique_ptr<MarketSimulator> m_simulator;
    std::unique_ptr<TestProgramFolder> m_folder;
};

namespace {
const SimAccount seller{u"seller01"_s, u"sell-secret"_s, u"seller01"_s, SimAccount::Kind::Sell,
                        false};

SimOrder paidOrder(const QString &number)
{
    SimOrder order;
    order.bizOrderId = number;
    order.buyerNick = u"顾客"_s + number;
    order.sellerNick = seller.nick;
    order.status = 2;
    order.dealTime = QDateTime::currentDateTime().addSecs(-3600);
    order.itemTitle = u"测试宝贝"_s;
    order.realPrice = u"30.00"_s;
    order.postFee = u"10.00"_s;
    order.address = u"张三，13800138001，浙江省 杭州市 文三路 1号，310000"_s;
    return order;
}

const QString logIn = u"wait-idle\n"
                      u"set _Users_OBJ seller01\n"
                      u"wait-idle\n"
                      u"click _LoginObject\n"
                      u"expect-within 60 _LoginObject 注销登录\n"
                      u"wait-idle\n"_s;
} // namespace

void TestShipmentCrash::initTestCase()
{
    qputenv("DORRIK_LOOPBACK_ONLY", "1");
    m_simulator = std::make_unique<MarketSimulator>();
    QVERIFY(m_simulator->listen() != 0);
    MarketData data;
    data.accounts = {seller};
    data.orders = {paidOrder(u"3001"_s), paidOrder(u"3002"_s)};
    m_simulator->marketplace().setInitialData(data);
    m_simulator->marketplace().reset();
    m_folder = std::make_unique<TestProgramFolder>(m_simulator->origin());
    QVERIFY(m_folder->isValid());
    QVERIFY(m_folder->copyIn(QStringLiteral(DORRIK_EXECUTABLE), u"dorrik"_s));
    seed();
}

void TestShipmentCrash::seed()
{
    Startup startup(AppContext::forProgramFolder(m_folder->path()));
    QVERIFY(startup.openDataModule());
    DataModule &data = *startup.dataModule();
    Account account;
    account.kind = Account::Sell;
    account.userName = seller.name;
    account.storedPassword = data.keys().StoredPasswordText(seller.password, seller.name);
    AccountRegistry(data.store(), data.keys()).add(account);
    StoreQuery query(data.store());
    // 3001 is the newer order: the list shows it first, and the batch ships it first.
    for (const auto &[order, hoursAgo] : {std::pair{u"3001"_s, 1}, std::pair{u"3002"_s, 2}}) {
        const QString dealTime = QDateTime::currentDateTime().addSecs(-3600 * hoursAgo).toString(
            u"yyyy-MM-dd HH:mm:ss"_s);
        query.ClearSql();
        query.AddSqlLine(u"Insert Into TB_Order_Object(doctype,nick,trade_status,bizOrderId,"
                         "dealtime,real_price,post_fee,logistics_type,logistics_company,"
                         "logistics_id,addr,seller_nick)"_s);
        query.AddSqlLine(u"select 0,'顾客%1',2,'%1','%2',30,10,'快递','顺丰速运','SF%1','地址%1',"
                         "'seller01'"_s.arg(order, dealTime));
        query.ExecuteStatement();
    }
}

QStringList TestShipmentCrash::storeRows(const QString &sql, const QStringList &columns)
{
    Startup startup(AppContext::forProgramFolder(m_folder->path()));
    if (!startup.openDataModule())
        return {u"cannot open the store"_s};
    StoreQuery query(startup.dataModule()->store());
    query.AddSqlLine(sql);
    query.OpenQuery();
    QStringList rows;
    for (; !query.AtEnd(); query.NextRow()) {
        QStringList values;
        for (const QString &column : columns)
            values << query.FieldText(column);
        rows << values.join(u'|');
    }
    return rows;
}

// Every post of the order's consign form the marketplace handled, accepted or refused.
int TestShipmentCrash::consignPosts(const QString &order) const
{
    int posts = 0;
    for (const SimSubmission &submission : m_simulator->marketplace().submissions()) {
        if (submission.kind == u"shipment"_s &&
            submission.details.value(u"order"_s).toString() == order)
            ++posts;
    }
    return posts;
}

void TestShipmentCrash::killedBetweenThePostAndTheWriteBack()
{
    // The answer to the first post is slow; the program is killed as soon as the marketplace has
    // shipped the order.
    m_simulator->marketplace().consign().settings().postDelayMs = 20000;
    const ProgramRun crashed =
        RunScriptInProgram(*m_folder,
                           logIn + u"click _Cancel\n"
                                   u"click _RefeshObject\n"
                                   u"wait-idle\n"
                                   u"answer yes\n"
                                   u"answer ok\n"
                                   u"click _Send\n"
                                   u"wait-idle 300\n"
                                   u"quit\n"_s,
                           180000, [this] { return !m_simulator->marketplace().consign().shipments().isEmpty(); });
    QCOMPARE(crashed.exitCode, -1);
    QCOMPARE(m_simulator->marketplace().consign().shipments().size(), 1);
    QCOMPARE(storeRows(u"select * from TB_Order_Object order by bizOrderId"_s,
                       {u"bizOrderId"_s, u"trade_status"_s}),
             (QStringList{u"3001|2"_s, u"3002|2"_s}));
    QCOMPARE(storeRows(u"select * from TB_Ship_Journal"_s, {u"bizOrderId"_s, u"state"_s}),
             QStringList{u"3001|posting"_s});
    QCOMPARE(storeRows(u"PRAGMA integrity_check"_s, {u"integrity_check"_s}), QStringList{u"ok"_s});

    // Started again: the sell login settles the open post from the order's consign page, and the
    // next batch ships only the other order.
    m_simulator->marketplace().consign().settings().postDelayMs = 0;
    const ProgramRun again = RunScriptInProgram(*m_folder,
                                                logIn +
                                                    u"click _RefeshObject\n"
                                                    u"wait-idle\n"
                                                    u"dump _RzListViewObject "_s +
                                                    m_folder->filePath(u"after-restart.txt"_s) +
                                                    u"\n"
                                                    u"answer yes\n"
                                                    u"answer ok\n"
                                                    u"click _Send\n"
                                                    u"wait-idle 300\n"
                                                    u"quit\n"_s,
                                                180000);
    QVERIFY2(again.exitCode == 0, qPrintable(again.errors));
    QCOMPARE(consignPosts(u"3001"_s), 1);
    QCOMPARE(consignPosts(u"3002"_s), 1);
    QVERIFY2(again.output.contains(u"是否开始执行批量发货?  (订单数:1)"_s),
             qPrintable(again.output));
    QCOMPARE(
        storeRows(u"select * from TB_Order_Object order by bizOrderId"_s,
                  {u"bizOrderId"_s, u"trade_status"_s, u"logistics_company"_s, u"logistics_id"_s}),
        (QStringList{u"3001|1|顺丰速运|SF3001"_s, u"3002|1|顺丰速运|SF3002"_s}));
    QCOMPARE(storeRows(u"select * from TB_Ship_Journal order by uniqid"_s,
                       {u"bizOrderId"_s, u"state"_s}),
             (QStringList{u"3001|confirmed"_s, u"3002|confirmed"_s}));
}

QTEST_MAIN(TestShipmentCrash)
#include "tst_shipmentcrash.moc"
