#include "base/logincontext.h"
#include "base/messagebox.h"
#include "consignarea.h"
#include "shipping/batchshipping.h"
#include "shipping/consigndriver.h"
#include "shipping/profitreport.h"
#include "store/journaltable.h"
#include "store/pagearchive.h"
#include "store/storequery.h"
#include "support/browserfixture.h"
#include "support/privatemodes.h"
#include "support/recordedprompts.h"
#include "support/simulator.h"
#include "support/teststore.h"
#include "views/orderlistmodel.h"
#include "views/orderlists.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace Qt::StringLiterals;

// The consign driver through the real browser engine against the simulated consign page, with the
// courier table of a fresh database file (and, where two programs share a store, of a database on
// a PostgreSQL server as well).
class TestConsignDriver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void shipment_data();
    void shipment();
    void confirmedShipmentIsRecordedInTheSoldTable();
    void sameOrderIsNotShippedTwice();
    void repeatedButtonsPostEachShipmentOnce_data();
    void repeatedButtonsPostEachShipmentOnce();
    void journalRowIsWrittenBeforeThePost();
    void orderNoLongerAwaitingShipmentIsMarkedShippedElsewhere();
    void expiredSessionIsAFailureNotAShipment();
    void loginPageAtTheConsignAddressIsNoShipment_data();
    void loginPageAtTheConsignAddressIsNoShipment();
    void sessionEndingDuringTheBatchStopsIt_data();
    void sessionEndingDuringTheBatchStopsIt();
    void sessionEndingDuringTheReconciliation_data();
    void sessionEndingDuringTheReconciliation();
    void notShippablePageIsReadByItsWords_data();
    void notShippablePageIsReadByItsWords();
    void uncheckedShipmentElsewhereIsSettledByTheOrdersPage_data();
    void uncheckedShipmentElsewhereIsSettledByTheOrdersPage();
    void virtualGoodsPairShipsWithThePurchaseTheListMatched();
    void postWithoutVisibleOutcomeIsNeverPostedAgain();
    void cancelAndRestartWhileAStepWaits();
    void refusedWaybill_data();
    void refusedWaybill();
    void batchGoesOnPastARefusedWaybill();
    void reconcileSettlesOpenPosts_data();
    void reconcileSettlesOpenPosts();
    void missingBlockButtonFallsBackToTheGenericButtons();
    void pageWithoutAnyConfirmButton();
    void cancelWhileThePageLoads();
    void visibleMemoTracesTheRequestAndTheResult();
    void twoProgramsSharingTheStorePostEachOrderOnce_data();
    void twoProgramsSharingTheStorePostEachOrderOnce();

private:
    void logInAsSeller();
    void insertSoldRecord(const QString &orderNumber);
    // Ticked paid rows shipped by 顺丰速运, one for each "order=waybill".
    static void fillSoldList(OrderListModel &list, const QStringList &ordersAndWaybills);
    // The batch's shipments go through the driver.
    [[nodiscard]] BatchShippingRun::Services driverServices();
    // The trace lines since the test began, the data folder written as "DATA/".
    [[nodiscard]] QStringList newTraceLines() const
    {
        return m_fixture->trace.lines()
            .mid(m_traceStart)
            .replaceInStrings(dataFolder(), u"DATA/"_s);
    }
    [[nodiscard]] QString dataFolder() const { return m_store->folder.path() + u'/'; }
    // The pages kept for support, oldest first.
    [[nodiscard]] QStringList keptPages() const;
    // A journal row as an earlier version wrote it for an order it took as shipped elsewhere, with
    // the sold record it marked shipped.
    void writeUncheckedElsewhere(const QString &orderNumber);
    [[nodiscard]] int consignPosts() const;
    [[nodiscard]] int consignPages() const;
    [[nodiscard]] QStringList journalRows();
    [[nodiscard]] QString soldRecord(const QString &orderNumber);

    RecordedPrompts m_prompts;
    std::unique_ptr<MarketSimulator> m_simulator;
    std::unique_ptr<BrowserFixture> m_fixture;
    std::unique_ptr<WebBrowser> m_browser;
    std::optional<TestStore> m_store;
    std::unique_ptr<ConsignDriver> m_driver;
    qsizetype m_traceStart = 0;
};

namespace {
SimOrder soldOrder(const QString &number, int status)
{
    SimOrder order;
    order.bizOrderId = number;
    order.buyerNick = u"consumer"_s;
    order.sellerNick = u"seller01"_s;
    order.status = status;
    order.dealTime = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
    order.itemTitle = u"测试宝贝"_s;
    order.realPrice = u"20.00"_s;
    order.postFee = u"10.00"_s;
    order.address = u"张三，13800000000，浙江省 杭州市，310000"_s;
    return order;
}

// A ticked row as the batch takes it, with no purchase matched.
ShipmentRow rowToShip(const QString &orderNumber, const QString &company, const QString &waybill,
                      const QString &shippingMethod, const QString &sellerNick = {})
{
    ShipmentRow row;
    row.orderNumber = orderNumber;
    row.company = company;
    row.waybill = waybill;
    row.shippingMethod = shippingMethod;
    row.sellerNick = sellerNick;
    return row;
}
} // namespace

void TestConsignDriver::initTestCase()
{
    m_simulator = StartSimulator();
    QVERIFY(m_simulator);
    MarketData data;
    data.accounts = {
        {u"seller01"_s, u"sell-secret-01"_s, u"seller01"_s, SimAccount::Kind::Sell, false}};
    for (int i = 1; i <= 8; ++i)
        data.orders.append(soldOrder(u"400%1"_s.arg(i), 2));
    data.orders.append(soldOrder(u"4009"_s, 1));
    m_simulator->marketplace().setInitialData(data);
    m_fixture = std::make_unique<BrowserFixture>();
    m_browser = m_fixture->makeBrowser(u"_WebBrowserSend"_s);
}

void TestConsignDriver::init()
{
    m_simulator->marketplace().reset();
    m_fixture->progress.clearCancelRequested();
    m_fixture->trace.setVisible(false);
    m_fixture->trace.setDetailTicked(false);
    m_store.emplace();
    QVERIFY(m_store->store);
    m_driver = std::make_unique<ConsignDriver>(*m_browser, *m_store->store, m_fixture->trace,
                                               m_prompts, m_simulator->origin(), dataFolder());
    logInAsSeller();
    m_traceStart = m_fixture->trace.lines().size();
}

void TestConsignDriver::cleanup()
{
    m_driver.reset();
    m_store.reset();
}

void TestConsignDriver::cleanupTestCase()
{
    m_browser.reset();
    m_fixture.reset();
    m_simulator.reset();
}

void TestConsignDriver::logInAsSeller()
{
    m_browser->Navigate2(m_simulator->origin() + u"/member/login.jhtml"_s,
                         "TPL_username=seller01&TPL_password=sell-secret-01");
    m_browser->WaitForDocument();
    QVERIFY(m_browser->LocationURL().endsWith(u"/my_taobao.htm"_s));
}

void TestConsignDriver::insertSoldRecord(const QString &orderNumber)
{
    StoreQuery query(*m_store->store);
    query.AddSqlLine(u"Insert Into TB_Order_Object(doctype,nick,trade_status,bizOrderId,"
                     "real_price,post_fee,logistics_type,logistics_company,logistics_id,addr,"
                     "seller_nick)"_s);
    query.AddSqlLine(
        u"select 0,'consumer',2,'%1',30,10,'','','','addr','seller01'"_s.arg(orderNumber));
    query.ExecuteStatement();
}

void TestConsignDriver::fillSoldList(OrderListModel &list, const QStringList &ordersAndWaybills)
{
    std::vector<OrderRow> rows;
    for (const QString &each : ordersAndWaybills) {
        OrderRow row;
        row.subItems[OrderRow::Status] = u"买家已付款"_s;
        row.subItems[OrderRow::OrderId] = each.section(u'=', 0, 0);
        row.subItems[OrderRow::ShippingMethod] = u"快递"_s;
        row.subItems[OrderRow::Company] = u"顺丰速运"_s;
        row.subItems[OrderRow::Waybill] = each.section(u'=', 1);
        row.checked = true;
        rows.push_back(row);
    }
    list.appendRows(std::move(rows));
}

BatchShippingRun::Services TestConsignDriver::driverServices()
{
    BatchShippingRun::Services services;
    services.ship = [this](const ShipmentRow &row) { return m_driver->ship(row); };
    return services;
}

QStringList TestConsignDriver::keptPages() const
{
    QStringList pages;
    const QDir folder(PageArchive(dataFolder()).folder());
    for (const QFileInfo &page :
         folder.entryInfoList({u"*.html"_s}, QDir::Files, QDir::Time | QDir::Reversed))
        pages.append(page.filePath());
    return pages;
}

void TestConsignDriver::writeUncheckedElsewhere(const QString &orderNumber)
{
    insertSoldRecord(orderNumber);
    StoreQuery query(*m_store->store);
    query.SetSql(u"update TB_Order_Object set trade_status=1 where bizOrderId=?"_s);
    query.BindText(1, orderNumber);
    query.ExecuteStatement();
    JournalEntry entry;
    entry.orderNumber = orderNumber;
    entry.sellerNick = u"seller01"_s;
    entry.shippingMethod = u"快递"_s;
    entry.company = u"顺丰速运"_s;
    entry.waybill = u"SF"_s + orderNumber;
    JournalTable(*m_store->store)
        .insert(entry, JournalState::elsewhereUnchecked(),
                u"订单已不在等待发货状态 (已在别处发货)"_s);
}

int TestConsignDriver::consignPages() const
{
    int pages = 0;
    for (const SimRequest &request : m_simulator->marketplace().requests()) {
        if (request.method == u"GET"_s && request.path == u"/user/consign.htm"_s)
            ++pages;
    }
    return pages;
}

int TestConsignDriver::consignPosts() const
{
    int posts = 0;
    for (const SimRequest &request : m_simulator->marketplace().requests()) {
        if (request.method == u"POST"_s && request.path == u"/user/consign.htm"_s)
            ++posts;
    }
    return posts;
}

// Every journal row as "order|kind|company|waybill|state".
QStringList TestConsignDriver::journalRows()
{
    QStringList rows;
    for (const JournalEntry &entry : m_driver->journal().entries()) {
        rows.prepend(entry.orderNumber + u'|' + entry.kind + u'|' + entry.company + u'|' +
                     entry.waybill + u'|' + entry.state);
    }
    return rows;
}

// The sold record as "status|method|company|waybill", empty when there is none.
QString TestConsignDriver::soldRecord(const QString &orderNumber)
{
    StoreQuery query(*m_store->store);
    query.AddSqlLine(u"select * from TB_Order_Object where bizOrderId='%1'"_s.arg(orderNumber));
    query.OpenQuery();
    if (query.AtEnd())
        return {};
    return QString::number(query.FieldInteger(u"trade_status"_s)) + u'|' +
           query.FieldText(u"logistics_type"_s) + u'|' + query.FieldText(u"logistics_company"_s) +
           u'|' + query.FieldText(u"logistics_id"_s);
}

void TestConsignDriver::shipment_data()
{
    QTest::addColumn<QString>("orderNumber");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("waybill");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("recordedCompany");
    QTest::addColumn<QString>("recordedWaybill");
    QTest::addColumn<QStringList>("trace");

    QTest::newRow("company with its own block")
        << u"4001"_s << u"快递"_s << u"顺丰速运"_s << u"SF1234567890"_s
        << int(ShipOutcome::Confirmed) << u"SF"_s << u"SF1234567890"_s
        << QStringList{u"offlineMailNoSF"_s};
    QTest::newRow("other company by its option value")
        << u"4002"_s << u"快递"_s << u"百世汇通"_s << u"BS0000000001"_s
        << int(ShipOutcome::Confirmed) << u"7"_s << u"BS0000000001"_s
        << QStringList{u"logis:other"_s};
    QTest::newRow("virtual goods enter no waybill")
        << u"4003"_s << u"虚拟物品"_s << u""_s << u"CARD-7"_s << int(ShipOutcome::Confirmed)
        << u""_s << u""_s << QStringList{};
    QTest::newRow("company missing from the table")
        << u"4004"_s << u"快递"_s << u"安能物流"_s << u"AN1"_s << int(ShipOutcome::Failed) << u""_s
        << u""_s << QStringList{u""_s, u"ERR:SEND:[2]"_s};
    QTest::newRow("order not waiting for shipment")
        << u"4009"_s << u"快递"_s << u"顺丰速运"_s << u"SF1"_s
        << int(ShipOutcome::NotAwaitingShipment) << u""_s << u""_s << QStringList{};
    QTest::newRow("unknown order: a page that says nothing of it")
        << u"4999"_s << u"快递"_s << u"顺丰速运"_s << u"SF1"_s << int(ShipOutcome::Failed) << u""_s
        << u""_s << QStringList{u"订单 4999: 发货页面无法识别, 未提交 (页面已保存: "_s};
}

void TestConsignDriver::shipment()
{
    QFETCH(QString, orderNumber);
    QFETCH(QString, method);
    QFETCH(QString, company);
    QFETCH(QString, waybill);
    QFETCH(int, outcome);
    QFETCH(QString, recordedCompany);
    QFETCH(QString, recordedWaybill);
    QFETCH(QStringList, trace);

    QCOMPARE(int(m_driver->ship(rowToShip(orderNumber, company, waybill, method)).outcome),
             outcome);
    const bool shipped = outcome == int(ShipOutcome::Confirmed);

    const QList<SimShipment> expected =
        shipped ? QList<SimShipment>{{orderNumber, recordedCompany, recordedWaybill}}
                : QList<SimShipment>{};
    QCOMPARE(m_simulator->marketplace().consign().shipments(), expected);
    QCOMPARE(consignPosts(), shipped ? 1 : 0);
    // A kept page's file name holds the time: the line is compared up to it.
    QStringList lines = newTraceLines();
    for (qsizetype i = 0; i < lines.size() && i < trace.size(); ++i) {
        if (trace.at(i).endsWith(u"(页面已保存: "_s) && lines.at(i).startsWith(trace.at(i)))
            lines[i] = trace.at(i);
    }
    QCOMPARE(lines, trace);
}

void TestConsignDriver::confirmedShipmentIsRecordedInTheSoldTable()
{
    insertSoldRecord(u"4005"_s);
    QVERIFY(m_driver->ship(rowToShip(u"4005"_s, u"中通快递"_s, u"ZT77"_s, u"快递"_s)).shipped());

    StoreQuery query(*m_store->store);
    query.AddSqlLine(u"select * from TB_Order_Object where bizOrderId='4005'"_s);
    query.OpenQuery();
    QCOMPARE(query.FieldInteger(u"trade_status"_s), 1);
    QCOMPARE(query.FieldText(u"logistics_type"_s), u"快递"_s);
    QCOMPARE(query.FieldText(u"logistics_company"_s), u"中通快递"_s);
    QCOMPARE(query.FieldText(u"logistics_id"_s), u"ZT77"_s);
}

void TestConsignDriver::sameOrderIsNotShippedTwice()
{
    QVERIFY(m_driver->ship(rowToShip(u"4006"_s, u"EMS"_s, u"E1"_s, u"快递"_s)).shipped());
    // The journal holds the shipment: the second call loads no page and posts nothing.
    QCOMPARE(m_driver->ship(rowToShip(u"4006"_s, u"EMS"_s, u"E2"_s, u"快递"_s)).outcome,
             ShipOutcome::AlreadyShipped);
    QCOMPARE(m_simulator->marketplace().consign().shipments().size(), 1);
    QCOMPARE(consignPosts(), 1);
}

void TestConsignDriver::repeatedButtonsPostEachShipmentOnce_data()
{
    QTest::addColumn<QString>("orderNumber");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("waybill");
    QTest::addColumn<QString>("recordedCompany");

    QTest::newRow("own block, its button without an id: the generic button, once")
        << u"4001"_s << u"快递"_s << u"顺丰速运"_s << u"SF1"_s << u"SF"_s;
    QTest::newRow("other company, its button twice")
        << u"4002"_s << u"快递"_s << u"百世汇通"_s << u"BS1"_s << u"7"_s;
    QTest::newRow("virtual goods") << u"4003"_s << u"虚拟物品"_s << u""_s << u""_s << u""_s;
}

void TestConsignDriver::repeatedButtonsPostEachShipmentOnce()
{
    QFETCH(QString, orderNumber);
    QFETCH(QString, method);
    QFETCH(QString, company);
    QFETCH(QString, waybill);
    QFETCH(QString, recordedCompany);
    m_simulator->marketplace().consign().settings().repeatedButtons = true;

    QVERIFY(m_driver->ship(rowToShip(orderNumber, company, waybill, method)).shipped());
    QTest::qWait(300); // a second post, were there one, would arrive by now

    QCOMPARE(consignPosts(), 1);
    QCOMPARE(m_simulator->marketplace().consign().shipments(),
             (QList<SimShipment>{{orderNumber, recordedCompany, waybill}}));
    int shipmentSubmissions = 0;
    for (const SimSubmission &submission : m_simulator->marketplace().submissions())
        shipmentSubmissions += submission.kind == u"shipment"_s ? 1 : 0;
    QCOMPARE(shipmentSubmissions, 1);
}

void TestConsignDriver::journalRowIsWrittenBeforeThePost()
{
    insertSoldRecord(u"4005"_s);
    QStringList journalWhenPosted;
    QString soldWhenPosted;
    // The post is answered late; the journal and the store are read while it travels.
    m_simulator->marketplace().consign().settings().postDelayMs = 1500;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (!m_simulator->marketplace().consign().shipments().isEmpty() &&
            journalWhenPosted.isEmpty()) {
            journalWhenPosted = journalRows();
            soldWhenPosted = soldRecord(u"4005"_s);
        }
    });
    poll.start(20);
    QVERIFY(m_driver->ship(rowToShip(u"4005"_s, u"中通快递"_s, u"ZT1"_s, u"快递"_s, u"seller01"_s))
                .shipped());
    poll.stop();

    QCOMPARE(journalWhenPosted, QStringList{u"4005|own|中通快递|ZT1|posting"_s});
    QCOMPARE(soldWhenPosted, u"2|||"_s);
    QCOMPARE(journalRows(), QStringList{u"4005|own|中通快递|ZT1|confirmed"_s});
    QCOMPARE(soldRecord(u"4005"_s), u"1|快递|中通快递|ZT1"_s);
    QCOMPARE(m_driver->journal().entries().first().sellerNick, u"seller01"_s);
}

void TestConsignDriver::orderNoLongerAwaitingShipmentIsMarkedShippedElsewhere()
{
    insertSoldRecord(u"4009"_s);
    const ShipResult result =
        m_driver->ship(rowToShip(u"4009"_s, u"顺丰速运"_s, u"SF1"_s, u"快递"_s));
    QCOMPARE(result.outcome, ShipOutcome::NotAwaitingShipment);
    QCOMPARE(consignPosts(), 0);
    QCOMPARE(soldRecord(u"4009"_s), u"1|||"_s); // shipped, with the logistics values it had
    QCOMPARE(journalRows(), QStringList{u"4009||顺丰速运|SF1|shipped-elsewhere"_s});
    QVERIFY2(result.reason.contains(u"卖家已发货"_s), qPrintable(result.reason));
}

void TestConsignDriver::expiredSessionIsAFailureNotAShipment()
{
    insertSoldRecord(u"4001"_s);
    m_simulator->marketplace().expireAllSessions();
    const ShipResult result =
        m_driver->ship(rowToShip(u"4001"_s, u"顺丰速运"_s, u"SF1"_s, u"快递"_s));
    QCOMPARE(result.outcome, ShipOutcome::Failed);
    QVERIFY(result.sessionEnded);
    QCOMPARE(soldRecord(u"4001"_s), u"2|||"_s);
    QCOMPARE(journalRows(), QStringList{u"4001||顺丰速运|SF1|failed"_s});
}

Q_DECLARE_METATYPE(ConsignArea::SessionEndedAnswer)
Q_DECLARE_METATYPE(ConsignArea::NotShippableWording)

namespace {
void addSessionEndedAnswers()
{
    QTest::addColumn<ConsignArea::SessionEndedAnswer>("answer");
    QTest::newRow("redirected to the login page") << ConsignArea::SessionEndedAnswer::Redirect;
    QTest::newRow("the login page in the consign page's place")
        << ConsignArea::SessionEndedAnswer::LoginInPlace;
    QTest::newRow("the session message in the consign page's place")
        << ConsignArea::SessionEndedAnswer::MessageInPlace;
}
} // namespace

void TestConsignDriver::loginPageAtTheConsignAddressIsNoShipment_data()
{
    addSessionEndedAnswers();
}

void TestConsignDriver::loginPageAtTheConsignAddressIsNoShipment()
{
    QFETCH(ConsignArea::SessionEndedAnswer, answer);
    m_simulator->marketplace().consign().settings().sessionEnded = answer;
    insertSoldRecord(u"4001"_s);
    insertSoldRecord(u"4009"_s);
    m_simulator->marketplace().expireAllSessions();

    // An order that waits for shipment and one the marketplace shipped: the login page says
    // nothing of either.
    for (const QString &order : {u"4001"_s, u"4009"_s}) {
        const ShipResult result =
            m_driver->ship(rowToShip(order, u"顺丰速运"_s, u"SF"_s + order, u"快递"_s));
        QCOMPARE(result.outcome, ShipOutcome::Failed);
        QVERIFY(result.sessionEnded);
        QVERIFY(result.savedPage.isEmpty());
    }
    QCOMPARE(consignPosts(), 0);
    QCOMPARE(journalRows(),
             (QStringList{u"4001||顺丰速运|SF4001|failed"_s, u"4009||顺丰速运|SF4009|failed"_s}));
    QCOMPARE(soldRecord(u"4001"_s), u"2|||"_s);
    QCOMPARE(soldRecord(u"4009"_s), u"2|||"_s);
    QCOMPARE(m_driver->journal().verdict(u"4001"_s), JournalVerdict::NotShipped);
    QCOMPARE(m_driver->journal().verdict(u"4009"_s), JournalVerdict::NotShipped);
}

void TestConsignDriver::sessionEndingDuringTheBatchStopsIt_data()
{
    QTest::addColumn<ConsignArea::SessionEndedAnswer>("answer");
    QTest::addColumn<bool>("ignoreErrors");
    for (const auto &[name, answer] :
         {std::pair{"redirect", ConsignArea::SessionEndedAnswer::Redirect},
          std::pair{"login page in place", ConsignArea::SessionEndedAnswer::LoginInPlace},
          std::pair{"session message in place", ConsignArea::SessionEndedAnswer::MessageInPlace}}) {
        QTest::addRow("%s, errors stop the batch", name) << answer << false;
        QTest::addRow("%s, errors ignored", name) << answer << true;
    }
}

void TestConsignDriver::sessionEndingDuringTheBatchStopsIt()
{
    QFETCH(ConsignArea::SessionEndedAnswer, answer);
    QFETCH(bool, ignoreErrors);
    ConsignArea::Settings &settings = m_simulator->marketplace().consign().settings();
    settings.sessionEnded = answer;
    settings.expireAfterPages = 2; // the third order's page is the login page
    const QStringList orders{u"4001"_s, u"4002"_s, u"4005"_s, u"4006"_s};
    for (const QString &order : orders)
        insertSoldRecord(order);
    OrderListModel soldList(Side::Sold);
    fillSoldList(soldList,
                 {u"4001=SF4001"_s, u"4002=SF4002"_s, u"4005=SF4005"_s, u"4006=SF4006"_s});
    BatchShippingRun run(soldList, m_fixture->progress, m_fixture->trace, m_prompts,
                         driverServices());
    QStringList boxes;
    m_prompts.setAnswerer([&boxes](const MessageRequest &request) {
        boxes << request.text;
        return request.buttons.testFlag(MessageBox::Yes) ? MessageBox::Yes : MessageBox::Ok;
    });
    const auto restoreBoxes = qScopeGuard([this] { m_prompts.setAnswerer({}); });

    QCOMPARE(run.start(), BatchShippingRun::StartResult::Started);
    int steps = 0;
    while (run.step(ignoreErrors))
        ++steps;
    QCOMPARE(steps, 2); // the third step met the login page and ended the run at once

    QCOMPARE(m_simulator->marketplace().consign().shipments().size(), 2);
    QCOMPARE(boxes.size(), 2); // the confirmation and the one message of the ended session
    QVERIFY2(boxes.last().startsWith(BatchShippingRun::sessionEndedText()),
             qPrintable(boxes.last()));
    QVERIFY2(boxes.last().contains(u"已发货: 2"_s), qPrintable(boxes.last()));
    QVERIFY(!boxes.last().contains(u"已在别处发货"_s));
    QCOMPARE(soldList.checkedCount(), 2);
    for (int row : {2, 3}) {
        QVERIFY(soldList.row(row).checked);
        QCOMPARE(soldList.row(row).subItem(OrderRow::Status), u"买家已付款"_s);
    }
    QCOMPARE(journalRows(), (QStringList{u"4001|own|顺丰速运|SF4001|confirmed"_s,
                                         u"4002|own|顺丰速运|SF4002|confirmed"_s,
                                         u"4005||顺丰速运|SF4005|failed"_s}));
    QCOMPARE(soldRecord(u"4005"_s), u"2|||"_s);
    QCOMPARE(soldRecord(u"4006"_s), u"2|||"_s);

    // Logged in again, the seller starts the batch once more: the rest ships, each order once.
    logInAsSeller();
    QCOMPARE(run.start(), BatchShippingRun::StartResult::Started);
    while (run.step(ignoreErrors)) {
    }
    QCOMPARE(consignPosts(), 4);
    QCOMPARE(m_simulator->marketplace().consign().shipments().size(), 4);
    QCOMPARE(soldRecord(u"4006"_s), u"1|快递|顺丰速运|SF4006"_s);
}

void TestConsignDriver::sessionEndingDuringTheReconciliation_data()
{
    addSessionEndedAnswers();
}

void TestConsignDriver::sessionEndingDuringTheReconciliation()
{
    QFETCH(ConsignArea::SessionEndedAnswer, answer);
    m_simulator->marketplace().consign().settings().sessionEnded = answer;
    for (const QString &order : {u"4001"_s, u"4009"_s}) {
        insertSoldRecord(order);
        JournalEntry entry;
        entry.orderNumber = order;
        entry.sellerNick = u"seller01"_s;
        entry.kind = u"own"_s;
        entry.shippingMethod = u"快递"_s;
        entry.company = u"顺丰速运"_s;
        entry.waybill = u"SF"_s + order;
        QVERIFY(m_driver->journal().beginPosting(entry).id != 0);
    }
    m_simulator->marketplace().expireAllSessions();

    const ReconcileReport report = m_driver->reconcileAll(u"seller01"_s);
    QVERIFY(report.sessionEnded);
    QCOMPARE(report.unknown, QStringList{u"4001"_s});
    QCOMPARE(consignPages(), 1); // the second order was not asked for: its page would be the same
    QCOMPARE(journalRows(), (QStringList{u"4001|own|顺丰速运|SF4001|posting"_s,
                                         u"4009|own|顺丰速运|SF4009|posting"_s}));
    QCOMPARE(soldRecord(u"4009"_s), u"2|||"_s);
    QCOMPARE(consignPosts(), 0);
}

void TestConsignDriver::notShippablePageIsReadByItsWords_data()
{
    QTest::addColumn<ConsignArea::NotShippableWording>("wording");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QString>("sold");

    QTest::newRow("its state in a sentence")
        << ConsignArea::NotShippableWording::StateSentence << int(ShipOutcome::NotAwaitingShipment)
        << u"4009||顺丰速运|SF9|shipped-elsewhere"_s << u"1|||"_s;
    QTest::newRow("its state in a table")
        << ConsignArea::NotShippableWording::StateTable << int(ShipOutcome::NotAwaitingShipment)
        << u"4009||顺丰速运|SF9|shipped-elsewhere"_s << u"1|||"_s;
    QTest::newRow("no state: a failure, and the page is kept")
        << ConsignArea::NotShippableWording::NoState << int(ShipOutcome::Failed)
        << u"4009||顺丰速运|SF9|failed"_s << u"2|||"_s;
}

void TestConsignDriver::notShippablePageIsReadByItsWords()
{
    QFETCH(ConsignArea::NotShippableWording, wording);
    QFETCH(int, outcome);
    QFETCH(QString, journal);
    QFETCH(QString, sold);
    m_simulator->marketplace().consign().settings().notShippable = wording;
    insertSoldRecord(u"4009"_s);

    const ShipResult result =
        m_driver->ship(rowToShip(u"4009"_s, u"顺丰速运"_s, u"SF9"_s, u"快递"_s));
    QCOMPARE(int(result.outcome), outcome);
    QVERIFY(!result.sessionEnded);
    QCOMPARE(journalRows(), QStringList{journal});
    QCOMPARE(soldRecord(u"4009"_s), sold);
    QCOMPARE(consignPosts(), 0);

    const QStringList pages = keptPages();
    if (outcome != int(ShipOutcome::Failed)) {
        QVERIFY(pages.isEmpty());
        return;
    }
    // The page the driver could not read is kept for support, private, and the reason names it.
    QCOMPARE(pages.size(), 1);
    QCOMPARE(result.savedPage, pages.first());
    QVERIFY2(result.reason.contains(QDir::toNativeSeparators(pages.first())),
             qPrintable(result.reason));
    QCOMPARE(m_driver->journal().entries().first().reason, result.reason);
    QCOMPARE(ModeOf(pages.first()), privateFileMode);
    QCOMPARE(ModeOf(PageArchive(dataFolder()).folder()), privateFolderMode);
    QFile page(pages.first());
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    QVERIFY2(text.contains(u"订单 4009 当前状态不能发货。"_s), qPrintable(text));
    QVERIFY(text.contains(u"trade_id=4009"_s)); // the address it was read at
}

void TestConsignDriver::uncheckedShipmentElsewhereIsSettledByTheOrdersPage_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("orderNumber");
    QTest::addColumn<bool>("sessionEnded");
    QTest::addColumn<bool>("throughShip"); // settled by the next shipment rather than the login's
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("sold");
    QTest::addColumn<int>("verdict");

    for (const QString &backend : TestBackends()) {
        const QByteArray name = backend.toLatin1();
        QTest::addRow("%s: still waiting, settled at the login", name.constData())
            << backend << u"4001"_s << false << false << u"failed"_s << u"2|||"_s
            << int(JournalVerdict::NotShipped);
        QTest::addRow("%s: still waiting, settled by the next shipment", name.constData())
            << backend << u"4001"_s << false << true << u"failed"_s << u"1|快递|顺丰速运|SF4001"_s
            << int(JournalVerdict::Shipped);
        QTest::addRow("%s: shipped on the marketplace", name.constData())
            << backend << u"4009"_s << false << false << u"shipped-elsewhere"_s << u"1|||"_s
            << int(JournalVerdict::Shipped);
        QTest::addRow("%s: the login page settles nothing", name.constData())
            << backend << u"4001"_s << true << false << u"elsewhere"_s << u"1|||"_s
            << int(JournalVerdict::Unknown);
    }
}

void TestConsignDriver::uncheckedShipmentElsewhereIsSettledByTheOrdersPage()
{
    QFETCH(QString, backend);
    QFETCH(QString, orderNumber);
    QFETCH(bool, sessionEnded);
    QFETCH(bool, throughShip);
    QFETCH(QString, state);
    QFETCH(QString, sold);
    QFETCH(int, verdict);
    if (backend != u"sqlite"_s) {
        m_driver.reset();
        m_store.emplace(backend);
        m_driver = std::make_unique<ConsignDriver>(*m_browser, *m_store->store, m_fixture->trace,
                                                   m_prompts, m_simulator->origin(), dataFolder());
    }
    // An earlier version took a page that said nothing for a shipment elsewhere.
    writeUncheckedElsewhere(orderNumber);
    QCOMPARE(m_driver->journal().verdict(orderNumber), JournalVerdict::Unknown);
    if (sessionEnded)
        m_simulator->marketplace().expireAllSessions();

    if (throughShip) {
        QVERIFY(
            m_driver->ship(rowToShip(orderNumber, u"顺丰速运"_s, u"SF"_s + orderNumber, u"快递"_s))
                .shipped());
        QCOMPARE(consignPosts(), 1);
    } else {
        const ReconcileReport report = m_driver->reconcileAll(u"seller01"_s);
        QCOMPARE(report.sessionEnded, sessionEnded);
        QCOMPARE(report.unknown, sessionEnded ? QStringList{orderNumber} : QStringList{});
        QCOMPARE(consignPosts(), 0);
    }
    const QList<JournalEntry> rows = m_driver->journal().entries();
    QCOMPARE(rows.last().state, state);
    QCOMPARE(soldRecord(orderNumber), sold);
    QCOMPARE(int(m_driver->journal().verdict(orderNumber)), verdict);
    if (sessionEnded) {
        // Nothing is posted while the claim stands, not even by a shipment of the order.
        const ShipResult result =
            m_driver->ship(rowToShip(orderNumber, u"顺丰速运"_s, u"SF"_s + orderNumber, u"快递"_s));
        QCOMPARE(result.outcome, ShipOutcome::Unknown);
        QVERIFY(result.sessionEnded);
        QCOMPARE(consignPosts(), 0);
    }
}

void TestConsignDriver::virtualGoodsPairShipsWithThePurchaseTheListMatched()
{
    // A virtual-goods sale and its purchase, matched by the order numbers; neither has a waybill,
    // and a purchase of another order that carries the waybill "SF4002" is not this one's.
    Store &store = *m_store->store;
    const QDate day(2024, 3, 1);
    InsertOrder(store, Side::Sold,
                {{u"seller_nick"_s, u"seller01"_s},
                 {u"bizOrderId"_s, u"4003"_s},
                 {u"nick"_s, u"consumer"_s},
                 {u"real_price"_s, u"30"_s}},
                day);
    InsertOrder(store, Side::Bought,
                {{u"nick"_s, u"buyer01"_s},
                 {u"bizOrderId"_s, u"9003"_s},
                 {u"bizOrderId_fk"_s, u"4003"_s},
                 {u"trade_status"_s, 1},
                 {u"logistics_type"_s, u"虚拟物品"_s},
                 {u"real_price"_s, u"12.5"_s}},
                day);
    LoginContext login;
    login.currentSellAccount = u"seller01"_s;
    login.currentSellAccountShort = u"seller01"_s;
    OrderLists lists(store, m_fixture->progress, m_fixture->trace, m_prompts, login,
                     m_simulator->origin());
    lists.setFilterSource([day](Side) {
        PaneFilter filter;
        filter.startDate = day;
        filter.endDate = day;
        filter.statusTicked.fill(true);
        return filter;
    });
    lists.setAssociationMode(ByOrderNumbers);
    lists.RefreshData(Side::Sold);
    OrderListModel &sold = *lists.model(Side::Sold);
    QCOMPARE(sold.rowCount(), 1);
    QVERIFY(sold.row(0).checked);
    QCOMPARE(sold.row(0).purchaseOrder, u"9003"_s);

    m_prompts.setAnswerer([](const MessageRequest &request) {
        return request.buttons.testFlag(MessageBox::Yes) ? MessageBox::Yes : MessageBox::Ok;
    });
    const auto restoreBoxes = qScopeGuard([this] { m_prompts.setAnswerer({}); });
    BatchShippingRun run(sold, m_fixture->progress, m_fixture->trace, m_prompts, driverServices());
    QCOMPARE(run.start(), BatchShippingRun::StartResult::Started);
    while (run.step(false)) {
    }
    QCOMPARE(m_simulator->marketplace().consign().shipments().size(), 1);

    const JournalEntry row = m_driver->journal().entries().first();
    QCOMPARE(row.state, JournalState::confirmed());
    QCOMPARE(row.purchaseOrder + u'|' + row.purchaseNick + u'|' +
                 row.purchaseAmount.value_or(Money()).toText(),
             u"9003|buyer01|12.50"_s);
    const ProfitReport report = ProfitReport::read(store, day, day, u"seller01"_s);
    QCOMPARE(report.total().shipped, 1);
    QCOMPARE(report.total().unknownPurchase, 0);
    QCOMPARE(report.total().profit().toText(), u"17.50"_s);
}

void TestConsignDriver::postWithoutVisibleOutcomeIsNeverPostedAgain()
{
    insertSoldRecord(u"4001"_s);
    // The post ships the order but the session drops with it: the outcome is not seen.
    m_simulator->marketplace().consign().settings().sessionsEndOnPost = true;
    const ShipResult first =
        m_driver->ship(rowToShip(u"4001"_s, u"顺丰速运"_s, u"SF1"_s, u"快递"_s));
    QCOMPARE(first.outcome, ShipOutcome::Unknown);
    QVERIFY(first.sessionEnded);
    QCOMPARE(consignPosts(), 1);
    QCOMPARE(journalRows(), QStringList{u"4001|own|顺丰速运|SF1|posting"_s});
    QCOMPARE(soldRecord(u"4001"_s), u"2|||"_s);

    // Logged in again, the next attempt looks at the order first: the marketplace shipped it, so
    // the journal's shipment is written back and nothing is posted.
    m_simulator->marketplace().consign().settings().sessionsEndOnPost = false;
    logInAsSeller();
    const ShipResult second =
        m_driver->ship(rowToShip(u"4001"_s, u"顺丰速运"_s, u"SF1"_s, u"快递"_s));
    QCOMPARE(second.outcome, ShipOutcome::AlreadyShipped);
    QCOMPARE(consignPosts(), 1);
    QCOMPARE(journalRows(), QStringList{u"4001|own|顺丰速运|SF1|confirmed"_s});
    QCOMPARE(soldRecord(u"4001"_s), u"1|快递|顺丰速运|SF1"_s);
}

void TestConsignDriver::cancelAndRestartWhileAStepWaits()
{
    // A consign page that does not answer: the first step waits for it while the operator
    // cancels, presses the start button again, refreshes, and the window's timer fires.
    m_simulator->marketplace().addSlowPage(u"/user/consign.htm"_s);
    OrderListModel soldList(Side::Sold);
    fillSoldList(soldList, {u"4001=SF4001"_s, u"4002=SF4002"_s, u"4005=SF4005"_s});
    ProgressPanel &panel = m_fixture->progress;
    BatchShippingRun run(soldList, panel, m_fixture->trace, m_prompts, driverServices());
    m_prompts.setAnswerer([](const MessageRequest &request) {
        return request.buttons.testFlag(MessageBox::Yes) ? MessageBox::Yes : MessageBox::Ok;
    });
    const auto restoreBoxes = qScopeGuard([this] { m_prompts.setAnswerer({}); });

    QCOMPARE(run.start(), BatchShippingRun::StartResult::Started);
    QList<BatchShippingRun::StartResult> restarts;
    QList<bool> nestedSteps;
    QTimer::singleShot(500, this, [&] {
        nestedSteps << run.step(true);
        panel.cancel();
        restarts << run.start();
        QVERIFY(panel.isBusy()); // a refresh or a download refuses to start now
    });
    int steps = 1;
    while (run.step(true))
        ++steps;
    QTest::qWait(2000); // whatever a second chain would post arrives by now

    QCOMPARE(nestedSteps, QList<bool>{false});
    QCOMPARE(restarts, QList<BatchShippingRun::StartResult>{BatchShippingRun::StartResult::Busy});
    QCOMPARE(steps, 1);
    QVERIFY(!run.isRunning());
    QVERIFY(!panel.isBusy());
    QCOMPARE(consignPosts(), 0); // cancelled while the page loaded: nothing was posted
    QCOMPARE(m_simulator->marketplace().consign().shipments().size(), 0);

    // Started again, the batch ships each remaining order once.
    m_simulator->marketplace().forgetSlowPages();
    soldList.setAllChecked(true);
    QCOMPARE(run.start(), BatchShippingRun::StartResult::Started);
    while (run.step(true)) {
    }
    QCOMPARE(consignPosts(), 3);
    QCOMPARE(m_simulator->marketplace().consign().shipments().size(), 3);
}

void TestConsignDriver::refusedWaybill_data()
{
    QTest::addColumn<QString>("waybill");
    QTest::addColumn<QString>("sentence");

    QTest::newRow("不符合规则") << u"SF12"_s << u"运单号不符合规则，请核对后重新填写。"_s;
    QTest::newRow("已经被使用") << u"SF1234567890123"_s << u"运单号 SF1234567890123 已经被使用。"_s;
    QTest::newRow("不存在") << u"SF9999999999999"_s << u"运单号 SF9999999999999 不存在。"_s;
}

void TestConsignDriver::refusedWaybill()
{
    QFETCH(QString, waybill);
    QFETCH(QString, sentence);

    ConsignArea::Settings &settings = m_simulator->marketplace().consign().settings();
    settings.checkWaybills = true;
    settings.unknownWaybills = {u"SF9999999999999"_s};
    // Typed by a supplier, posted in its normal form: it takes the waybill from now on.
    QVERIFY(
        m_driver->ship(rowToShip(u"4001"_s, u"顺丰速运"_s, u" sf 1234-5678-9012-3"_s, u"快递"_s))
            .shipped());
    insertSoldRecord(u"4002"_s);

    const ShipResult refused =
        m_driver->ship(rowToShip(u"4002"_s, u"顺丰速运"_s, waybill, u"快递"_s));
    QCOMPARE(refused.outcome, ShipOutcome::Refused);
    QCOMPARE(refused.reason, sentence);
    QCOMPARE(m_simulator->marketplace().consign().shipments(),
             QList<SimShipment>({{u"4001"_s, u"SF"_s, u"SF1234567890123"_s}}));
    QCOMPARE(consignPosts(), 2);
    QCOMPARE(journalRows(), QStringList({u"4001|own|顺丰速运|SF1234567890123|confirmed"_s,
                                         u"4002|own|顺丰速运|"_s + waybill + u"|failed"_s}));
    QCOMPARE(m_driver->journal().entries().first().reason, sentence);
    QCOMPARE(soldRecord(u"4002"_s), u"2|||"_s);

    // Nothing was shipped: the order ships once the seller gives the right waybill.
    QVERIFY(m_driver->ship(rowToShip(u"4002"_s, u"顺丰速运"_s, u"SF1234567890124"_s, u"快递"_s))
                .shipped());
    QCOMPARE(soldRecord(u"4002"_s), u"1|快递|顺丰速运|SF1234567890124"_s);
}

void TestConsignDriver::batchGoesOnPastARefusedWaybill()
{
    m_simulator->marketplace().consign().settings().checkWaybills = true;
    OrderListModel soldList(Side::Sold);
    fillSoldList(soldList, {u"4001=SF1234567890001"_s, u"4002=SF-12"_s, u"4003=SF1234567890003"_s});
    BatchShippingRun run(soldList, m_fixture->progress, m_fixture->trace, m_prompts,
                         driverServices());
    QStringList boxes;
    m_prompts.setAnswerer([&boxes](const MessageRequest &request) {
        boxes << request.text;
        return request.buttons.testFlag(MessageBox::Yes) ? MessageBox::Yes : MessageBox::Ok;
    });
    const auto restoreBoxes = qScopeGuard([this] { m_prompts.setAnswerer({}); });

    // Errors are not ignored, and still the refused order stops nothing.
    QCOMPARE(run.start(), BatchShippingRun::StartResult::Started);
    while (run.step(false)) {
    }
    QCOMPARE(m_simulator->marketplace().consign().shipments(),
             QList<SimShipment>({{u"4001"_s, u"SF"_s, u"SF1234567890001"_s},
                                 {u"4003"_s, u"SF"_s, u"SF1234567890003"_s}}));
    QCOMPARE(soldList.checkedCount(), 0);
    QCOMPARE(soldList.row(0).subItem(OrderRow::Status), u"卖家已发货"_s);
    const OrderRow &refused = soldList.row(1);
    QCOMPARE(refused.subItem(OrderRow::Status), u"买家已付款"_s);
    QCOMPARE(refused.hold, ShipmentHold::WaybillRefused);
    QCOMPARE(refused.holdNote, u"淘宝拒绝了运单号: 运单号不符合规则，请核对后重新填写。"_s);
    QCOMPARE(soldList.row(2).subItem(OrderRow::Status), u"卖家已发货"_s);
    QCOMPARE(boxes.size(), 2); // the confirmation and the summary
    QCOMPARE(boxes.last(), BatchShippingRun::finishedText() +
                               u"\r\n\r\n已发货: 2\r\n淘宝拒绝了运单号, 未发货 (1):\r\n"
                               "订单 4002: 运单号不符合规则，请核对后重新填写。"_s);
}

void TestConsignDriver::reconcileSettlesOpenPosts_data()
{
    QTest::addColumn<QString>("orderNumber");
    QTest::addColumn<bool>("expireSession");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("sold");

    QTest::newRow("shipped on the marketplace: written back from the journal")
        << u"4009"_s << false << int(ShipOutcome::Confirmed) << u"confirmed"_s
        << u"1|快递|顺丰速运|SF9"_s;
    QTest::newRow("still waiting: the post never took effect")
        << u"4001"_s << false << int(ShipOutcome::Failed) << u"failed"_s << u"2|||"_s;
    QTest::newRow("the login page says nothing: still unknown")
        << u"4009"_s << true << int(ShipOutcome::Unknown) << u"posting"_s << u"2|||"_s;
}

void TestConsignDriver::reconcileSettlesOpenPosts()
{
    QFETCH(QString, orderNumber);
    QFETCH(bool, expireSession);
    QFETCH(int, outcome);
    QFETCH(QString, state);
    QFETCH(QString, sold);

    insertSoldRecord(orderNumber);
    JournalEntry entry;
    entry.orderNumber = orderNumber;
    entry.sellerNick = u"seller01"_s;
    entry.kind = u"own"_s;
    entry.shippingMethod = u"快递"_s;
    entry.company = u"顺丰速运"_s;
    entry.waybill = u"SF9"_s;
    entry.id = m_driver->journal().beginPosting(entry).id;
    if (expireSession)
        m_simulator->marketplace().expireAllSessions();

    const ReconcileReport report = m_driver->reconcileAll(u"seller01"_s);
    QCOMPARE(report.unknown,
             outcome == int(ShipOutcome::Unknown) ? QStringList{orderNumber} : QStringList{});
    QCOMPARE(report.sessionEnded, expireSession);
    QCOMPARE(journalRows(), QStringList{orderNumber + u"|own|顺丰速运|SF9|"_s + state});
    QCOMPARE(soldRecord(orderNumber), sold);
    QCOMPARE(consignPosts(), 0);
}

void TestConsignDriver::missingBlockButtonFallsBackToTheGenericButtons()
{
    m_simulator->marketplace().consign().settings().withoutOwnBlockButtons = true;
    QVERIFY(m_driver->ship(rowToShip(u"4007"_s, u"韵达快递"_s, u"YD5"_s, u"快递"_s)).shipped());
    QCOMPARE(m_simulator->marketplace().consign().shipments(),
             (QList<SimShipment>{{u"4007"_s, u"YUNDA"_s, u"YD5"_s}}));
    QCOMPARE(newTraceLines(), QStringList{u"offlineMailNoYUNDA"_s});
}

void TestConsignDriver::pageWithoutAnyConfirmButton()
{
    ConsignArea::Settings &settings = m_simulator->marketplace().consign().settings();
    settings.withoutOwnBlockButtons = true;
    settings.withoutGenericConfirm = true;

    QVERIFY(!m_driver->ship(rowToShip(u"4008"_s, u"申通快递"_s, u"ST1"_s, u"快递"_s)).shipped());
    const QStringList trace = newTraceLines();
    QCOMPARE(trace.size(), 3);
    QCOMPARE(trace.at(0), u"offlineMailNoSTO"_s);
    QCOMPARE(trace.at(1), u"ERR:SEND:[3]"_s);
    QVERIFY2(trace.at(2).startsWith(u"<BUTTON type=button id=logis:noLogis"_s),
             qPrintable(trace.at(2)));
    QCOMPARE(consignPosts(), 0);
}

void TestConsignDriver::cancelWhileThePageLoads()
{
    m_fixture->progress.cancel();
    QVERIFY(!m_driver->ship(rowToShip(u"4001"_s, u"顺丰速运"_s, u"SF9"_s, u"快递"_s)).shipped());
    QVERIFY(newTraceLines().isEmpty());
    m_fixture->progress.clearCancelRequested();
    m_browser->WaitForDocument();
    QVERIFY(m_simulator->marketplace().consign().shipments().isEmpty());
}

void TestConsignDriver::visibleMemoTracesTheRequestAndTheResult()
{
    m_fixture->trace.setVisible(true);
    m_fixture->trace.setDetailTicked(true);
    const QString address = m_simulator->origin() + u"/user/consign.htm?trade_id=4003"_s;

    QVERIFY(m_driver->ship(rowToShip(u"4003"_s, QString(), QString(), u"虚拟物品"_s)).shipped());

    const QStringList trace = newTraceLines();
    QCOMPARE(trace.size(), 3);
    QCOMPARE(trace.at(0), u"Request URL:"_s + address);
    QCOMPARE(trace.at(1), u"Finisehd Request URL:"_s + address);
    QVERIFY(trace.at(2).startsWith(u"检查提交后是否正确发货:<BODY>"_s));
    QVERIFY(trace.at(2).contains(u"恭喜您，操作成功"_s));
}

void TestConsignDriver::twoProgramsSharingTheStorePostEachOrderOnce_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString &backend : TestBackends())
        QTest::newRow(qPrintable(backend)) << backend;
}

void TestConsignDriver::twoProgramsSharingTheStorePostEachOrderOnce()
{
    QFETCH(QString, backend);
    // This program ("pc-a") and another one ("pc-b") with its own connection to the same store
    // and its own browser. The other program's calls run while this one waits for a page.
    m_driver.reset();
    m_store.emplace(backend);
    m_store->store->setOperatorName(u"pc-a"_s);
    m_driver = std::make_unique<ConsignDriver>(*m_browser, *m_store->store, m_fixture->trace,
                                               m_prompts, m_simulator->origin());
    const std::unique_ptr<Store> otherStore = m_store->openAgain();
    otherStore->setOperatorName(u"pc-b"_s);
    const std::unique_ptr<WebBrowser> otherBrowser = m_fixture->makeBrowser(u"_WebBrowserSend2"_s);
    ConsignDriver other(*otherBrowser, *otherStore, m_fixture->trace, m_prompts,
                        m_simulator->origin());
    for (const QString &order : {u"4001"_s, u"4002"_s})
        insertSoldRecord(order);

    // The other program takes 4001 while this one's post of it waits for its answer: it finds
    // this program's claim and skips the order without loading its page.
    m_simulator->marketplace().consign().settings().postDelayMs = 1500;
    std::optional<ShipResult> otherResult;
    QTimer claimWatch;
    claimWatch.setInterval(10);
    connect(&claimWatch, &QTimer::timeout, this, [&] {
        if (other.journal().unsettledOfOrder(u"4001"_s).isEmpty())
            return;
        claimWatch.stop();
        otherResult = other.ship(rowToShip(u"4001"_s, u"顺丰速运"_s, u"SF1"_s, u"快递"_s));
    });
    claimWatch.start();
    const ShipResult mine =
        m_driver->ship(rowToShip(u"4001"_s, u"顺丰速运"_s, u"SF1"_s, u"快递"_s));
    QCOMPARE(mine.outcome, ShipOutcome::Confirmed);
    QVERIFY(otherResult);
    QCOMPARE(otherResult->outcome, ShipOutcome::ClaimedElsewhere);
    QVERIFY2(otherResult->reason.contains(u"pc-a"_s), qPrintable(otherResult->reason));
    QCOMPARE(consignPosts(), 1);

    // The other program ships all of 4002 while this one loads its page: this one's claim,
    // written before its post, finds the shipment, and nothing more is posted.
    m_simulator->marketplace().consign().settings().postDelayMs = 0;
    otherResult.reset();
    QTimer::singleShot(0, this, [&] {
        otherResult = other.ship(rowToShip(u"4002"_s, u"顺丰速运"_s, u"SF2"_s, u"快递"_s));
    });
    const ShipResult late =
        m_driver->ship(rowToShip(u"4002"_s, u"顺丰速运"_s, u"SF2"_s, u"快递"_s));
    QVERIFY(otherResult);
    QCOMPARE(otherResult->outcome, ShipOutcome::Confirmed);
    QVERIFY2(late.outcome == ShipOutcome::AlreadyShipped ||
                 late.outcome == ShipOutcome::NotAwaitingShipment,
             qPrintable(late.reason));
    QCOMPARE(consignPosts(), 2);
    QCOMPARE(m_simulator->marketplace().consign().shipments().size(), 2);
    QCOMPARE(soldRecord(u"4001"_s), u"1|快递|顺丰速运|SF1"_s);
    QCOMPARE(soldRecord(u"4002"_s), u"1|快递|顺丰速运|SF2"_s);
}

QTEST_MAIN(TestConsignDriver)
#include "tst_consigndriver.moc"
