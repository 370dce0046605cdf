#include "app/datamodule.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "base/progresspanel.h"
#include "consignarea.h"
#include "store/accountregistry.h"
#include "store/installationkey.h"
#include "store/storequery.h"
#include "support/mainwindowstart.h"
#include "support/programfolder.h"
#include "support/scriptrun.h"
#include "support/shippingrecords.h"
#include "support/simulator.h"
#include "support/testserver.h"
#include "trackarea.h"

#include <QFile>
#include <QJsonObject>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// A seller's working day through the real main window, the real browser engine and the simulated
// marketplace, driven by operator scripts: both downloads, the association by address and the
// batch shipping run, then the run's failures, its restart and its cancel, and two programs
// shipping from one store on a PostgreSQL server.
class TestShippingDay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void workingDay();
    void repeatCustomerNextDay_data();
    void repeatCustomerNextDay();
    void fiveOrdersWithTheSecondFailing_data();
    void fiveOrdersWithTheSecondFailing();
    void restartAfterAFailureResumesWithTheFailedOrder();
    void cancelWhileTheFirstPageLoads();
    void closingTheLoginPanelLetsTheOpenPostSettle_data();
    void closingTheLoginPanelLetsTheOpenPostSettle();
    void killedBetweenThePostAndTheWriteBack();
    void killedWhileAnUncheckedShipmentElsewhereIsSettled();
    void twoProgramsSharingOneStoreShipEachOrderOnce();
    void parcelWatchIsReadAndDumped();

private:
    // Starts the program in the test's folder and runs `steps`; returns the script's exit code.
    int runScript(const QString &steps, const std::function<void(MainWindow *)> &prepare = {});
    void addAccount(const SimAccount &account);
    // Adds the sell account and the given sold orders (seller01, status "买家已付款", shipping
    // method "快递", an hour old, one minute apart) to the program's database.
    void seedSoldOrders(const QList<std::pair<QString, QString>> &orderAndCompany);
    [[nodiscard]] QStringList rows(const QString &dumpFile) const;
    [[nodiscard]] QStringList boxes() const;
    [[nodiscard]] QList<SimShipment> shipments() const
    {
        return m_simulator->marketplace().consign().shipments();
    }
    [[nodiscard]] QStringList storedStatuses();
    // The journal's order numbers with their states, oldest first.
    [[nodiscard]] QStringList journalStates();
    // Every post of the order's consign form the marketplace handled, accepted or refused.
    [[nodiscard]] int consignPosts(const QString &order) const;

    std::unique_ptr<MarketSimulator> m_simulator;
    std::unique_ptr<TestProgramFolder> m_folder;
    std::unique_ptr<Startup> m_startup;
    QByteArray m_output;
    QByteArray m_errors;
};

namespace {
// Signs the sell side in.
const QString signInAsSeller = u"wait-idle\n"
                               u"set _Users_OBJ seller01\n"
                               u"wait-idle\n"
                               u"click _LoginObject\n"
                               u"expect-within 60 _LoginObject 注销登录\n"_s;
// Signs the sell side in and dismisses the login's progress panel, then shows the sold orders.
const QString logInAsSeller = signInAsSeller + u"click _Cancel\n"
                                               u"click _RefeshObject\n"
                                               u"wait-idle\n"_s;
// Ships the ticked orders, confirming the batch and its end.
const QString shipTicked = u"answer yes\n"
                           u"answer ok\n"
                           u"click _Send\n"
                           u"wait-idle 300\n"_s;

QString waybillOf(const QString &order)
{
    return u"WB"_s + order;
}

// The failure box, which ends with what the program saw of the order.
QString failureBox(const QString &order, const QString &reason)
{
    return u"box\t提示\t发货失败.订单号:"_s + order +
           u"\\n\\n原因可能如下:\\n1.该订单非买家已付款，等待卖家发货状态。\\n2.网络不稳定造成，"
           u"请检查一下网络是否正常。\\n3.内置浏览器无法正常打开淘宝的发货页面,"
           u"请检查网络或代理设置。\\n4."
           u"登录时间过长，淘宝会话超时,请重新登录。\\n\\n实际情况: "_s +
           reason + u"\tok"_s;
}

const QString notInTable = u"物流公司不在物流公司表中"_s;

// Downloads the buy account's shipped orders and the sell account's paid ones, and shows the sold
// orders matched by address.
const QString downloadBothAndMatchByAddress = u"wait-idle\n"
                                              u"set _Users_SRC buyer01\n"
                                              u"wait-idle\n"
                                              u"click _LoginSource\n"
                                              u"expect-within 60 _LoginSource 注销登录\n"
                                              u"click _Cancel\n"
                                              u"answer yes\n"
                                              u"answer ok\n"
                                              u"click _GetOrders_Source\n"
                                              u"wait-idle 300\n"_s +
                                              logInAsSeller +
                                              u"answer yes\n"
                                              u"answer ok\n"
                                              u"click _GetOrders_Object\n"
                                              u"wait-idle 300\n"
                                              u"set _Uniqid 收货地址\n"
                                              u"wait-idle\n"_s;

const QString confirmFive = u"box\t提示\t是否开始执行批量发货?  (订单数:5)\tyes"_s;
// The box at the end of a batch, with the run's summary.
QString finishedBox(int shipped, const QString &moreLines = {})
{
    return u"box\t提示\t完成批量发货，请确认.\\n\\n已发货: "_s + QString::number(shipped) +
           moreLines + u"\tok"_s;
}

// The five orders of the day, newest first as the list shows them; the second goes to a courier
// the courier table does not know.
const QList<std::pair<QString, QString>> fiveOrders{{u"3001"_s, u"顺丰速运"_s},
                                                    {u"3002"_s, u"安能物流"_s},
                                                    {u"3003"_s, u"百世汇通"_s},
                                                    {u"3004"_s, u"中通快递"_s},
                                                    {u"3005"_s, u"EMS"_s}};

const SimAccount seller{u"seller01"_s, u"sell-secret"_s, u"seller01"_s, SimAccount::Kind::Sell,
                        false};
const SimAccount buyer{u"buyer01"_s, u"buy-secret"_s, u"buyer01"_s, SimAccount::Kind::Buy, false};

// An order of the sell account that waits for shipment, `hoursAgo` hours old.
SimOrder paidOrder(const QString &number, const QString &address = u"浙江省 杭州市 文三路 1号"_s,
                   int hoursAgo = 1)
{
    return PaidSimOrder(number, seller.nick, address, hoursAgo);
}

// The sell account owner's purchase for a sold order, shipped by the supplier to the same address.
SimOrder boughtOrder(const QString &number, const QString &address, const QString &company,
                     const QString &waybill, int hoursAgo)
{
    return BoughtSimOrder(number, buyer.nick, address, company, waybill, hoursAgo);
}
} // namespace

void TestShippingDay::initTestCase()
{
    qputenv("DORRIK_LOOPBACK_ONLY", "1");
    m_simulator = StartSimulator();
    QVERIFY(m_simulator);
}

void TestShippingDay::init()
{
    MarketData data;
    data.accounts = {seller};
    for (const auto &[order, company] : fiveOrders)
        data.orders.append(paidOrder(order));
    m_simulator->marketplace().setInitialData(data);
    m_simulator->marketplace().reset();
    m_folder = std::make_unique<TestProgramFolder>(m_simulator->origin());
    QVERIFY(m_folder->isValid());
    m_output.clear();
    m_errors.clear();
    m_startup = std::make_unique<Startup>(AppContext::forProgramFolder(m_folder->path()));
    QVERIFY(m_startup->openDataModule());
}

void TestShippingDay::cleanup()
{
    m_startup.reset();
    m_folder.reset();
}

void TestShippingDay::cleanupTestCase()
{
    TestServer::stopShared();
    m_simulator.reset();
}

void TestShippingDay::addAccount(const SimAccount &simAccount)
{
    DataModule &data = *m_startup->dataModule();
    StoreAccount(data.store(), data.keys(),
                 simAccount.kind == SimAccount::Kind::Sell ? Account::Sell : Account::Buy,
                 simAccount.name, simAccount.password);
}

void TestShippingDay::seedSoldOrders(const QList<std::pair<QString, QString>> &orderAndCompany)
{
    addAccount(seller);
    StoreQuery query(m_startup->dataModule()->store());
    const QDateTime morning = QDateTime::currentDateTime().addSecs(-3600);
    for (qsizetype i = 0; i < orderAndCompany.size(); ++i) {
        const auto &[order, company] = orderAndCompany.at(i);
        query.ClearSql();
        query.AddSqlLine(u"Insert Into TB_Order_Object(doctype,nick,trade_status,bizOrderId,"
                         "dealtime,real_price,post_fee,logistics_type,logistics_company,"
                         "logistics_id,addr,seller_nick)"_s);
        query.AddSqlLine(
            u"select 0,'顾客%1',2,'%1','%2',30,10,'快递','%3','%4','地址%1',"
            "'seller01'"_s.arg(order, morning.addSecs(-60 * i).toString(u"yyyy-MM-dd HH:mm:ss"_s),
                               company, waybillOf(order)));
        query.ExecuteStatement();
    }
}

int TestShippingDay::runScript(const QString &steps,
                               const std::function<void(MainWindow *)> &prepare)
{
    return RunScriptInProcess(steps, *m_startup, prepare, m_output, m_errors, 300000);
}

QStringList TestShippingDay::rows(const QString &dumpFile) const
{
    QFile file(m_folder->filePath(dumpFile));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList result;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        // Tick, colour, status, order number, method, company and waybill.
        const QStringList cells = line.split(u'\t');
        result << QStringList{cells.at(0),  cells.at(1),  cells.at(3), cells.at(5),
                              cells.at(10), cells.at(11), cells.at(12)}
                      .join(u'|');
    }
    return result;
}

QStringList TestShippingDay::boxes() const
{
    return BoxLines(m_output);
}

QStringList TestShippingDay::storedStatuses()
{
    StoreQuery query(m_startup->dataModule()->store());
    query.AddSqlLine(u"select * from TB_Order_Object order by bizOrderId"_s);
    query.OpenQuery();
    QStringList statuses;
    for (; !query.AtEnd(); query.NextRow()) {
        statuses << query.FieldText(u"bizOrderId"_s) + u'|' + query.FieldText(u"trade_status"_s) +
                        u'|' + query.FieldText(u"logistics_company"_s) + u'|' +
                        query.FieldText(u"logistics_id"_s);
    }
    return statuses;
}

QStringList TestShippingDay::journalStates()
{
    return JournalStates(m_startup->dataModule()->store());
}

int TestShippingDay::consignPosts(const QString &order) const
{
    return ConsignPosts(m_simulator->marketplace(), order);
}

void TestShippingDay::workingDay()
{
    // Five consumers paid today; the supplier has shipped four of the purchases for them: by a
    // courier with its own block, by one of the other couriers, as virtual goods, and by a courier
    // the courier table does not know.
    MarketData data;
    data.accounts = {buyer, seller};
    data.orders = {paidOrder(u"3101"_s, u"文三路 1号"_s, 1),
                   paidOrder(u"3102"_s, u"文三路 2号"_s, 2),
                   paidOrder(u"3103"_s, u"文三路 3号"_s, 3),
                   paidOrder(u"3104"_s, u"文三路 4号"_s, 4),
                   paidOrder(u"3105"_s, u"文三路 5号"_s, 5),
                   boughtOrder(u"5101"_s, u"文三路 1号"_s, u"顺丰速运"_s, u"SF1000000001"_s, 1),
                   boughtOrder(u"5102"_s, u"文三路 2号"_s, u"百世汇通"_s, u"BS2000000002"_s, 2),
                   boughtOrder(u"5103"_s, u"文三路 3号"_s, u"—"_s, u"—"_s, 3),
                   boughtOrder(u"5104"_s, u"文三路 4号"_s, u"安能物流"_s, u"AN4000000004"_s, 4)};
    for (const int virtualOrder : {2, 7}) {
        data.orders[virtualOrder].virtualGoods = true;
        data.orders[virtualOrder].logisticsType = u"虚拟物品"_s;
    }
    m_simulator->marketplace().setInitialData(data);
    m_simulator->marketplace().reset();
    addAccount(buyer);
    addAccount(seller);

    const int status = runScript(downloadBothAndMatchByAddress + u"dump _RzListViewObject "_s +
                                 m_folder->filePath(u"before.txt"_s) +
                                 u"\n"
                                 u"answer yes\n"
                                 u"answer ok\n"
                                 u"click _Send\n"
                                 u"wait-idle 300\n"
                                 u"dump _RzListViewObject "_s +
                                 m_folder->filePath(u"after.txt"_s) +
                                 u"\n"
                                 u"check _obj_op1 on\n"
                                 u"set _Uniqid 不使用关联\n"
                                 u"wait-idle\n"
                                 u"dump _RzListViewObject "_s +
                                 m_folder->filePath(u"refreshed.txt"_s) + u"\n"_s);
    QCOMPARE(QString::fromUtf8(m_errors), QString());
    QCOMPARE(status, 0);

    // The refresh matched the four purchases by address and ticked their sold orders.
    QCOMPARE(rows(u"before.txt"_s),
             (QStringList{u"on|red|买家已付款|3101|快递|顺丰速运|SF1000000001"_s,
                          u"on|red|买家已付款|3102|快递|百世汇通|BS2000000002"_s,
                          u"on|red|买家已付款|3103|虚拟物品||"_s,
                          u"on|red|买家已付款|3104|快递|安能物流|AN4000000004"_s,
                          u"off|black|买家已付款|3105|||"_s}));
    // Three went through; the courier missing from the table stopped the run.
    QCOMPARE(shipments(), (QList<SimShipment>{{u"3101"_s, u"SF"_s, u"SF1000000001"_s},
                                              {u"3102"_s, u"7"_s, u"BS2000000002"_s},
                                              {u"3103"_s, u""_s, u""_s}}));
    QCOMPARE(rows(u"after.txt"_s),
             (QStringList{u"off|black|卖家已发货|3101|快递|顺丰速运|SF1000000001"_s,
                          u"off|black|卖家已发货|3102|快递|百世汇通|BS2000000002"_s,
                          u"off|black|卖家已发货|3103|虚拟物品||"_s,
                          u"on|red|买家已付款|3104|快递|安能物流|AN4000000004"_s,
                          u"off|black|买家已付款|3105|||"_s}));
    QCOMPARE(boxes().mid(4), (QStringList{u"box\t提示\t是否开始执行批量发货?  (订单数:4)\tyes"_s,
                                          failureBox(u"3104"_s, notInTable)}));
    const QStringList trace = m_startup->mainWindow()->debugTrace().lines();
    QCOMPARE(trace.mid(trace.indexOf(u"ERR:SEND:[2]"_s) - 1, 2),
             (QStringList{QString(), u"ERR:SEND:[2]"_s}));
    // Without association the sold list shows what the shipments wrote to the sold table.
    QCOMPARE(rows(u"refreshed.txt"_s),
             (QStringList{u"off|black|卖家已发货|3101|快递|顺丰速运|SF1000000001"_s,
                          u"off|black|卖家已发货|3102|快递|百世汇通|BS2000000002"_s,
                          u"off|black|卖家已发货|3103|虚拟物品||"_s,
                          u"off|black|买家已付款|3104|快递||"_s,
                          u"off|black|买家已付款|3105|快递||"_s}));
    QCOMPARE(storedStatuses(),
             (QStringList{u"3101|1|顺丰速运|SF1000000001"_s, u"3102|1|百世汇通|BS2000000002"_s,
                          u"3103|1||"_s, u"3104|2||"_s, u"3105|2||"_s}));
}

void TestShippingDay::repeatCustomerNextDay_data()
{
    QTest::addColumn<bool>("oldRowStored"); // else the journal alone remembers the shipment

    QTest::newRow("the shipped order's row stays through a paid-only download") << true;
    QTest::newRow("the shipped order's row is gone") << false;
}

// Yesterday's order of a customer shipped with the purchase's waybill; today the customer orders
// again to the same address, and the association matches the same purchase. The new order is held
// and nothing is posted.
void TestShippingDay::repeatCustomerNextDay()
{
    QFETCH(bool, oldRowStored);
    const QString address = u"文三路 9号"_s;
    const QString waybill = u"SF3300000001"_s;
    SimOrder yesterdays = paidOrder(u"3301"_s, address, 26);
    yesterdays.status = 1;
    yesterdays.consignTime = yesterdays.dealTime.addSecs(7200);
    yesterdays.logisticsCompany = u"顺丰速运"_s;
    yesterdays.logisticsId = waybill;
    MarketData data;
    data.accounts = {buyer, seller};
    data.orders = {yesterdays, paidOrder(u"3302"_s, address, 1),
                   boughtOrder(u"5301"_s, address, u"顺丰速运"_s, waybill, 26)};
    m_simulator->marketplace().setInitialData(data);
    m_simulator->marketplace().reset();
    addAccount(buyer);
    addAccount(seller);

    StoreQuery query(m_startup->dataModule()->store());
    const QString shippedAt = yesterdays.consignTime.toString(u"yyyy-MM-dd HH:mm:ss"_s);
    query.AddSqlLine(u"insert into TB_Ship_Journal(bizOrderId,seller_nick,logistics_type,"
                     "logistics_company,logistics_id,posted_time,state,settled_time)"_s);
    query.AddSqlLine(u"values ('3301','seller01','快递','顺丰速运',?,?,'confirmed',?)"_s);
    query.BindText(1, waybill);
    query.BindText(2, shippedAt);
    query.BindText(3, shippedAt);
    query.ExecuteStatement();
    if (oldRowStored) {
        query.ClearSql();
        query.AddSqlLine(u"Insert Into TB_Order_Object(doctype,nick,trade_status,bizOrderId,"
                         "dealtime,real_price,post_fee,logistics_type,logistics_company,"
                         "logistics_id,addr,seller_nick)"_s);
        query.AddSqlLine(u"values (0,'顾客3301',1,'3301',?,30,10,'快递','顺丰速运',?,?,"
                         "'seller01')"_s);
        query.BindText(1, yesterdays.dealTime.toString(u"yyyy-MM-dd HH:mm:ss"_s));
        query.BindText(2, waybill);
        query.BindText(3, yesterdays.address);
        query.ExecuteStatement();
    }

    const int status = runScript(downloadBothAndMatchByAddress + u"dump _RzListViewObject "_s +
                                 m_folder->filePath(u"held.txt"_s) +
                                 u"\n"
                                 u"answer ok\n"
                                 u"click _Send\n"
                                 u"wait-idle\n"_s);
    QCOMPARE(QString::fromUtf8(m_errors), QString());
    QCOMPARE(status, 0);

    QCOMPARE(rows(u"held.txt"_s),
             QStringList{u"off|#c06000|买家已付款|3302|快递|顺丰速运|SF3300000001"_s});
    QCOMPARE(boxes().constLast(), u"box\t提示\t请勾选要批量发货的订单.\tok"_s);
    QCOMPARE(consignPosts(u"3302"_s), 0);
    QVERIFY(shipments().isEmpty());
    QStringList stored{u"3302|2||"_s};
    if (oldRowStored)
        stored.prepend(u"3301|1|顺丰速运|SF3300000001"_s);
    QCOMPARE(storedStatuses(), stored);
}

void TestShippingDay::fiveOrdersWithTheSecondFailing_data()
{
    QTest::addColumn<bool>("ignoreErrors");
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::addColumn<QList<SimShipment>>("shipped");
    QTest::addColumn<QStringList>("boxLines");

    const QString shippedSf = u"off|black|卖家已发货|3001|快递|顺丰速运|WB3001"_s;
    const QString failed = u"off|red|买家已付款|3002|快递|安能物流|WB3002"_s;
    const QList<SimShipment> all{{u"3001"_s, u"SF"_s, u"WB3001"_s},
                                 {u"3003"_s, u"7"_s, u"WB3003"_s},
                                 {u"3004"_s, u"ZTO"_s, u"WB3004"_s},
                                 {u"3005"_s, u"EMS"_s, u"WB3005"_s}};
    QTest::newRow("ignoring errors ships the other four")
        << true
        << QStringList{shippedSf, failed, u"off|black|卖家已发货|3003|快递|百世汇通|WB3003"_s,
                       u"off|black|卖家已发货|3004|快递|中通快递|WB3004"_s,
                       u"off|black|卖家已发货|3005|快递|EMS|WB3005"_s}
        << all << QStringList{confirmFive, finishedBox(4, u"\\n发货失败 (1): 3002"_s)};
    QTest::newRow("without ignoring errors the run stops at the second")
        << false
        << QStringList{shippedSf, u"on|red|买家已付款|3002|快递|安能物流|WB3002"_s,
                       u"on|red|买家已付款|3003|快递|百世汇通|WB3003"_s,
                       u"on|red|买家已付款|3004|快递|中通快递|WB3004"_s,
                       u"on|red|买家已付款|3005|快递|EMS|WB3005"_s}
        << all.mid(0, 1) << QStringList{confirmFive, failureBox(u"3002"_s, notInTable)};
}

void TestShippingDay::fiveOrdersWithTheSecondFailing()
{
    QFETCH(bool, ignoreErrors);
    QFETCH(QStringList, rowsAfter);
    QFETCH(QList<SimShipment>, shipped);
    QFETCH(QStringList, boxLines);

    seedSoldOrders(fiveOrders);
    const int status = runScript(
        logInAsSeller + u"check _IgnoreError "_s + (ignoreErrors ? u"on\n"_s : u"off\n"_s) +
        u"dump _RzListViewObject "_s + m_folder->filePath(u"before.txt"_s) +
        u"\n"
        u"answer yes\n"
        u"answer ok\n"
        u"click _Send\n"
        u"wait-idle 180\n"
        u"dump _RzListViewObject "_s +
        m_folder->filePath(u"after.txt"_s) + u"\n"_s);
    QCOMPARE(QString::fromUtf8(m_errors) + QString::fromUtf8(m_output),
             QString::fromUtf8(m_output));
    QCOMPARE(status, 0);

    QStringList before;
    for (const auto &[order, company] : fiveOrders)
        before << u"on|red|买家已付款|%1|快递|%2|WB%1"_s.arg(order, company);
    QCOMPARE(rows(u"before.txt"_s), before);
    QCOMPARE(rows(u"after.txt"_s), rowsAfter);
    QCOMPARE(shipments(), shipped);
    QCOMPARE(boxes(), boxLines);
    QVERIFY(m_startup->mainWindow()->debugTrace().lines().contains(u"ERR:SEND:[2]"_s));

    // The store holds status 1 and the shipped values for each confirmed order only.
    QStringList stored;
    for (const auto &[order, company] : fiveOrders) {
        const bool confirmed = std::any_of(shipped.begin(), shipped.end(),
                                           [&](const auto &s) { return s.orderNumber == order; });
        stored << u"%1|%2|%3|WB%1"_s.arg(order, confirmed ? u"1"_s : u"2"_s, company);
    }
    QCOMPARE(storedStatuses(), stored);
}

void TestShippingDay::restartAfterAFailureResumesWithTheFailedOrder()
{
    seedSoldOrders(fiveOrders);
    StoreQuery query(m_startup->dataModule()->store());
    const QString knowTheCourier =
        u"Insert Into TB_Logistics(Company_ID,company_name,ButtonID) select '17','安能物流','OTHER'"_s;

    const int status = runScript(logInAsSeller +
                                     u"check _IgnoreError off\n"
                                     u"answer yes\n"
                                     u"answer ok\n"
                                     u"click _Send\n"
                                     u"wait-idle 180\n"
                                     u"click _AddCourier\n"
                                     u"answer yes\n"
                                     u"answer ok\n"
                                     u"click _Send\n"
                                     u"wait-idle 180\n"
                                     u"dump _RzListViewObject "_s +
                                     m_folder->filePath(u"after.txt"_s) + u"\n"_s,
                                 [&](MainWindow *window) {
                                     // The operator adds the missing courier to the table.
                                     auto *add = new QAction(window);
                                     add->setObjectName(u"_AddCourier"_s);
                                     window->addAction(add);
                                     connect(add, &QAction::triggered, window, [&] {
                                         query.ClearSql();
                                         query.AddSqlLine(knowTheCourier);
                                         query.ExecuteStatement();
                                     });
                                 });
    QCOMPARE(QString::fromUtf8(m_errors) + QString::fromUtf8(m_output),
             QString::fromUtf8(m_output));
    QCOMPARE(status, 0);

    QCOMPARE(boxes(),
             (QStringList{confirmFive, failureBox(u"3002"_s, notInTable),
                          u"box\t提示\t是否开始执行批量发货?  (订单数:4)\tyes"_s, finishedBox(4)}));
    QCOMPARE(shipments(), (QList<SimShipment>{{u"3001"_s, u"SF"_s, u"WB3001"_s},
                                              {u"3002"_s, u"17"_s, u"WB3002"_s},
                                              {u"3003"_s, u"7"_s, u"WB3003"_s},
                                              {u"3004"_s, u"ZTO"_s, u"WB3004"_s},
                                              {u"3005"_s, u"EMS"_s, u"WB3005"_s}}));
    QStringList shippedRows;
    for (const auto &[order, company] : fiveOrders)
        shippedRows << u"off|black|卖家已发货|%1|快递|%2|WB%1"_s.arg(order, company);
    QCOMPARE(rows(u"after.txt"_s), shippedRows);
}

void TestShippingDay::cancelWhileTheFirstPageLoads()
{
    seedSoldOrders(fiveOrders.mid(0, 2));
    const int status =
        runScript(logInAsSeller +
                      u"check _IgnoreError off\n"
                      u"answer yes\n"
                      u"answer ok\n"
                      u"click _Send\n"
                      u"wait-idle 180\n"
                      u"dump _RzListViewObject "_s +
                      m_folder->filePath(u"after.txt"_s) + u"\n"_s,
                  [](MainWindow *window) {
                      // The operator presses 取消 as soon as the first order shows in the panel,
                      // while its consign page loads.
                      auto *cancel = window->findChild<QPushButton *>(u"_Cancel"_s);
                      connect(&window->progressPanel(), &ProgressPanel::captionChanged, cancel,
                              [cancel](const QString &caption) {
                                  if (caption.startsWith(u"正在发货中...(订单号:3001)"_s))
                                      QMetaObject::invokeMethod(cancel, &QPushButton::click,
                                                                Qt::QueuedConnection);
                              });
                  });
    QCOMPARE(QString::fromUtf8(m_errors) + QString::fromUtf8(m_output),
             QString::fromUtf8(m_output));
    QCOMPARE(status, 0);

    QCOMPARE(boxes(), (QStringList{u"box\t提示\t是否开始执行批量发货?  (订单数:2)\tyes"_s,
                                   failureBox(u"3001"_s, u"已取消"_s)}));
    QCOMPARE(rows(u"after.txt"_s), (QStringList{u"on|red|买家已付款|3001|快递|顺丰速运|WB3001"_s,
                                                u"on|red|买家已付款|3002|快递|安能物流|WB3002"_s}));
    QVERIFY(shipments().isEmpty());
}

void TestShippingDay::closingTheLoginPanelLetsTheOpenPostSettle_data()
{
    QTest::addColumn<QString>("steps"); // after the sell login
    QTest::newRow("closed with its button") << u"click _Cancel\n"
                                               u"click _RefeshObject\n"
                                               u"wait-idle\n"_s;
    QTest::newRow("closed by the next command") << u"click _RefeshObject\n"
                                                   u"wait-idle\n"_s;
}

// The seller closes the sell login's notice with 关闭, as every day, or just goes on with the
// next command: the post an earlier run left without an outcome is settled from its consign page
// all the same.
void TestShippingDay::closingTheLoginPanelLetsTheOpenPostSettle()
{
    QFETCH(QString, steps);
    seedSoldOrders({{u"3001"_s, u"顺丰速运"_s}, {u"3002"_s, u"顺丰速运"_s}});
    // The marketplace shipped 3001; the program that posted it never saw the answer.
    for (SimOrder &order : m_simulator->marketplace().data().orders) {
        if (order.bizOrderId == u"3001"_s)
            order.status = 1;
    }
    StoreQuery query(m_startup->dataModule()->store());
    query.AddSqlLine(u"insert into TB_Ship_Journal(bizOrderId,seller_nick,ship_kind,"
                     "logistics_type,logistics_company,logistics_id,posted_time,state)"
                     " select '3001','seller01','own','快递','顺丰速运','WB3001',getdate(),"
                     "'posting'"_s);
    query.ExecuteStatement();

    // The order's consign page answers only once the login's notice has been closed: a settling
    // that ran under the notice would still be waiting for it when the notice closes.
    m_simulator->marketplace().addSlowPage(QString::fromLatin1(ConsignArea::consignPath),
                                           u"trade_id=3001"_s);
    const int status =
        runScript(signInAsSeller + steps + u"dump _RzListViewObject "_s +
                      m_folder->filePath(u"after.txt"_s) + u"\n"_s,
                  [this](MainWindow *window) {
                      connect(&window->progressPanel(), &ProgressPanel::visibilityChanged, window,
                              [this, window](bool visible) {
                                  if (!visible && !window->progressPanel().isFinished() &&
                                      window->progressPanel().caption().startsWith(u"登录成功"_s))
                                      m_simulator->marketplace().forgetSlowPages();
                              });
                  });
    QCOMPARE(QString::fromUtf8(m_errors) + QString::fromUtf8(m_output),
             QString::fromUtf8(m_output));
    QCOMPARE(status, 0);
    QCOMPARE(journalStates(), QStringList{u"3001|confirmed"_s});
    QCOMPARE(storedStatuses(),
             (QStringList{u"3001|1|顺丰速运|WB3001"_s, u"3002|2|顺丰速运|WB3002"_s}));
    // The list of paid orders, refreshed after the settling, offers only the other order.
    QCOMPARE(rows(u"after.txt"_s), QStringList{u"on|red|买家已付款|3002|快递|顺丰速运|WB3002"_s});
    QVERIFY(shipments().isEmpty());
}

void TestShippingDay::killedBetweenThePostAndTheWriteBack()
{
    // The built program, killed (SIGKILL) after the marketplace shipped the first order and
    // before the program saw the answer, which the marketplace holds back.
    QVERIFY(m_folder->copyIn(QStringLiteral(DORRIK_EXECUTABLE), u"dorrik"_s));
    seedSoldOrders({{u"3001"_s, u"顺丰速运"_s}, {u"3002"_s, u"顺丰速运"_s}});
    m_simulator->marketplace().consign().settings().postDelayMs = 20000;
    const ProgramRun crashed =
        RunScriptInProgram(*m_folder, logInAsSeller + shipTicked + u"quit\n"_s, 180000,
                           [this] { return !shipments().isEmpty(); });
    QCOMPARE(crashed.exitCode, -1);
    QCOMPARE(shipments().size(), 1);
    QCOMPARE(storedStatuses(),
             (QStringList{u"3001|2|顺丰速运|WB3001"_s, u"3002|2|顺丰速运|WB3002"_s}));
    QCOMPARE(journalStates(), QStringList{u"3001|posting"_s});
    StoreQuery check(m_startup->dataModule()->store());
    check.AddSqlLine(u"PRAGMA integrity_check"_s);
    check.OpenQuery();
    QCOMPARE(check.FieldAt(0).text(), u"ok"_s);
    check.CloseQuery();

    // Started again: the sell login settles the open post from the order's consign page once
    // its panel is closed, and the next batch ships only the other order.
    m_simulator->marketplace().consign().settings().postDelayMs = 0;
    const ProgramRun again =
        RunScriptInProgram(*m_folder, logInAsSeller + shipTicked + u"quit\n"_s, 180000);
    QVERIFY2(again.exitCode == 0, qPrintable(again.errors));
    QCOMPARE(consignPosts(u"3001"_s), 1);
    QCOMPARE(consignPosts(u"3002"_s), 1);
    QVERIFY2(again.output.contains(u"是否开始执行批量发货?  (订单数:1)"_s),
             qPrintable(again.output));
    QCOMPARE(storedStatuses(),
             (QStringList{u"3001|1|顺丰速运|WB3001"_s, u"3002|1|顺丰速运|WB3002"_s}));
    QCOMPARE(journalStates(), (QStringList{u"3001|confirmed"_s, u"3002|confirmed"_s}));
}

// An earlier version recorded 3001 as shipped elsewhere from a page that said nothing of it; the
// marketplace still waits for its shipment. The program is killed (SIGKILL) while the sell login
// looks at the order's page: the claim stays whole, and the next start settles it and ships the
// order once.
void TestShippingDay::killedWhileAnUncheckedShipmentElsewhereIsSettled()
{
    QVERIFY(m_folder->copyIn(QStringLiteral(DORRIK_EXECUTABLE), u"dorrik"_s));
    seedSoldOrders({{u"3001"_s, u"顺丰速运"_s}, {u"3002"_s, u"顺丰速运"_s}});
    StoreQuery query(m_startup->dataModule()->store());
    query.AddSqlLine(u"update TB_Order_Object set trade_status=1 where bizOrderId='3001'"_s);
    query.ExecuteStatement();
    query.ClearSql();
    query.AddSqlLine(u"insert into TB_Ship_Journal(bizOrderId,seller_nick,ship_kind,"
                     "logistics_type,logistics_company,logistics_id,posted_time,state,reason,"
                     "settled_time) select '3001','seller01','','快递','顺丰速运','WB3001',"
                     "getdate(),'elsewhere','订单已不在等待发货状态 (已在别处发货)',getdate()"_s);
    query.ExecuteStatement();

    m_simulator->marketplace().addSlowPage(QString::fromLatin1(ConsignArea::consignPath),
                                           u"trade_id=3001"_s);
    const auto pageAsked = [this] {
        for (const SimRequest &request : m_simulator->marketplace().requests()) {
            if (request.path == QLatin1String(ConsignArea::consignPath) &&
                request.query.contains(u"trade_id=3001"_s))
                return true;
        }
        return false;
    };
    const ProgramRun crashed =
        RunScriptInProgram(*m_folder, logInAsSeller + u"pause 60\nquit\n"_s, 180000, pageAsked);
    QCOMPARE(crashed.exitCode, -1);
    QCOMPARE(journalStates(), QStringList{u"3001|elsewhere"_s});
    QCOMPARE(storedStatuses(),
             (QStringList{u"3001|1|顺丰速运|WB3001"_s, u"3002|2|顺丰速运|WB3002"_s}));
    StoreQuery check(m_startup->dataModule()->store());
    check.AddSqlLine(u"PRAGMA integrity_check"_s);
    check.OpenQuery();
    QCOMPARE(check.FieldAt(0).text(), u"ok"_s);
    check.CloseQuery();

    // Started again: the page says the order waits, so the claim is taken back, the order is
    // paid again in the list and the batch ships both orders, each once.
    m_simulator->marketplace().forgetSlowPages();
    const ProgramRun again =
        RunScriptInProgram(*m_folder, logInAsSeller + shipTicked + u"quit\n"_s, 180000);
    QVERIFY2(again.exitCode == 0, qPrintable(again.errors));
    QVERIFY2(again.output.contains(u"是否开始执行批量发货?  (订单数:2)"_s),
             qPrintable(again.output));
    QCOMPARE(consignPosts(u"3001"_s), 1);
    QCOMPARE(consignPosts(u"3002"_s), 1);
    QCOMPARE(journalStates(),
             (QStringList{u"3001|failed"_s, u"3001|confirmed"_s, u"3002|confirmed"_s}));
    QCOMPARE(storedStatuses(),
             (QStringList{u"3001|1|顺丰速运|WB3001"_s, u"3002|1|顺丰速运|WB3002"_s}));
}

namespace {
// Points a program folder, and its data folder once the program has made it, at a shared store.
void UseSharedStore(const TestProgramFolder &folder, const QString &connection,
                    const QString &operatorName)
{
    const QString ini = QLatin1String(BuildSettings::fileName);
    const QStringList paths{folder.filePath(ini),
                            QString(AppContext::forProgramFolder(folder.path()).dataFolder + ini)};
    for (const QString &path : paths) {
        if (!QFile::exists(path))
            continue;
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(u"storeBackend"_s, u"postgresql"_s);
        settings.setValue(u"storeConnection"_s, connection);
        settings.setValue(u"storeOperator"_s, operatorName);
    }
}
} // namespace

void TestShippingDay::twoProgramsSharingOneStoreShipEachOrderOnce()
{
    // Two PCs of one shop, one store on the database server: both operators refresh the sold
    // list and ship every ticked order at the same time.
    TestServer *server = TestServer::instance();
    QVERIFY2(server, qPrintable(TestServer::error()));
    const QString connection = server->createDatabase();
    TestProgramFolder second(m_simulator->origin());
    QVERIFY(second.isValid());
    UseSharedStore(*m_folder, connection, u"packer-pc"_s);
    UseSharedStore(second, connection, u"buyer-pc"_s);
    m_startup = std::make_unique<Startup>(AppContext::forProgramFolder(m_folder->path()));
    QVERIFY(m_startup->openDataModule());
    QCOMPARE(m_startup->dataModule()->store().backend(), StoreBackend::Postgresql);
    // The second PC reads the stored passwords with the first one's key, as the seller copies it.
    const QString keyFile = QString::fromLatin1(InstallationKey::fileName);
    QVERIFY(QFile::copy(m_folder->filePath(keyFile), second.filePath(keyFile)));
    // The orders of the day whose couriers the courier table knows: no step fails.
    QList<std::pair<QString, QString>> orders = fiveOrders;
    orders.removeAt(1);
    seedSoldOrders(orders);

    QVERIFY(m_folder->copyIn(QStringLiteral(DORRIK_EXECUTABLE), u"dorrik"_s));
    QVERIFY(second.copyIn(QStringLiteral(DORRIK_EXECUTABLE), u"dorrik"_s));
    // Slow answers to the posts keep both runs under way together.
    m_simulator->marketplace().consign().settings().postDelayMs = 300;
    const QString steps = logInAsSeller + shipTicked + u"quit\n"_s;
    const QList<ProgramRun> runs =
        RunScriptsInPrograms({{{m_folder->filePath(u"dorrik"_s), m_folder->path()}, steps},
                              {{second.filePath(u"dorrik"_s), second.path()}, steps}},
                             300000);
    for (const ProgramRun &run : runs)
        QVERIFY2(run.exitCode == 0, qPrintable(run.output + run.errors));

    for (const auto &[order, company] : orders)
        QVERIFY2(consignPosts(order) == 1, qPrintable(order));
    QCOMPARE(shipments().size(), orders.size());
    QStringList stored;
    for (const auto &[order, company] : orders)
        stored << u"%1|1|%2|WB%1"_s.arg(order, company);
    QCOMPARE(storedStatuses(), stored);
    // Every order has exactly one confirmed shipment in the shared journal.
    QStringList confirmed;
    for (const QString &line : journalStates()) {
        if (line.endsWith(u"|confirmed"_s))
            confirmed << line.section(u'|', 0, 0);
    }
    confirmed.sort();
    QStringList numbers;
    for (const auto &[order, company] : orders)
        numbers << order;
    QCOMPARE(confirmed, numbers);
}

// The day after: the watch window reads the sales' tracks under the sell account and the script
// dumps its list.
void TestShippingDay::parcelWatchIsReadAndDumped()
{
    addAccount(seller);
    const QDateTime now = QDateTime::currentDateTime();
    StoreQuery query(m_startup->dataModule()->store());
    query.AddSqlLine(u"insert into TB_Ship_Journal(bizOrderId,seller_nick,logistics_company,"
                     "logistics_id,posted_time,state) values (?,'seller01','圆通速递',?,?,"
                     "'confirmed')"_s);
    const QList<std::pair<QString, int>> shipped{{u"3001"_s, 30}, {u"3002"_s, 20}};
    for (const auto &[order, hoursAgo] : shipped) {
        query.BindText(1, order);
        query.BindText(2, waybillOf(order));
        query.BindText(3, now.addSecs(-3600 * hoursAgo).toString(u"yyyy-MM-dd HH:mm:ss"_s));
        query.ExecuteStatement();
    }
    SimTrack pickedUp;
    pickedUp.charset = u"GBK"_s;
    pickedUp.scans.append(
        {now.addSecs(-3600 * 2).toString(u"yyyy-MM-dd HH:mm:ss"_s), u"【杭州】快递员已揽件"_s});
    m_simulator->marketplace().tracks().setTrack(u"3002"_s, pickedUp);
    m_simulator->marketplace().tracks().setTrack(u"3001"_s, SimTrack{});

    const QString dump = m_folder->filePath(u"trace.txt"_s);
    const int status = runScript(signInAsSeller +
                                 u"click _Cancel\n"
                                 u"click _ParcelWatch\n"
                                 u"click _TraceRead\n"
                                 u"wait-idle 60\n"
                                 u"dump _TraceList "_s +
                                 dump + u"\n"_s);
    QCOMPARE(QString::fromUtf8(m_errors), QString());
    QCOMPARE(status, 0);
    QFile file(dump);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        // Colour, order, waybill, hours since the post, last scan and state.
        const QStringList cells = line.split(u'\t');
        lines << QStringList{cells.at(1), cells.at(2), cells.at(4),
                             cells.at(6), cells.at(8), cells.at(9)}
                     .join(u'|');
    }
    QCOMPARE(lines, (QStringList{u"red|3001|WB3001|30||揽收超时"_s,
                                 u"black|3002|WB3002|20|【杭州】快递员已揽件|运输中"_s}));
}

QTEST_MAIN(TestShippingDay)
#include "tst_shippingday.moc"
