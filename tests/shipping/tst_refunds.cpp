#include "base/logincontext.h"
#include "base/messagebox.h"
#include "consignarea.h"
#include "shipping/batchshipping.h"
#include "shipping/consigndriver.h"
#include "store/matchkeystore.h"
#include "support/browserfixture.h"
#include "support/recordedprompts.h"
#include "support/simulator.h"
#include "support/teststore.h"
#include "views/orderlists.h"
#include "views/refunddesk.h"

#include <QScopeGuard>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {
// The purchase a case's sold order is matched with by the order numbers.
enum class Purchase {
    None,      // nothing bought
    Unshipped, // paid at the supplier, no waybill yet
    Shipped,   // shipped with a waybill
    Closed,    // "交易关闭", the waybill it had still stored
    Refunded,  // shipped, then refunded by the supplier
};

struct Case
{
    QString name;
    QString refund; // the sold order's, on the list and on the consign page
    Purchase purchase;
    bool byHand;
    // After the refresh (before any hand tick):
    bool ticked;
    QString colour; // "red", "orange" or "black"
    QString reason;
    // After the batch:
    bool posted;
    QString journal; // the journal's state as the seller reads it; empty for no row
    QString advice;  // in the window; empty when the order is not listed there
};

QString purchaseName(Purchase purchase)
{
    switch (purchase) {
    case Purchase::None:
        return u"nothing bought"_s;
    case Purchase::Unshipped:
        return u"purchase unshipped"_s;
    case Purchase::Shipped:
        return u"purchase shipped"_s;
    case Purchase::Closed:
        return u"purchase closed"_s;
    case Purchase::Refunded:
        return u"purchase refunded"_s;
    }
    return {};
}

// Every sold refund state with every purchase, ticked by hand or not.
QList<Case> cases()
{
    const QString asked = u"买家申请退款"_s;
    const QString gone = u"采购单已退款或关闭"_s;
    const QString cancel = u"取消采购单"_s;
    const QString intercept = u"联系供货商拦截包裹"_s;
    const QString nothing = u"无需处理"_s;
    const QString confirmed = u"已发货"_s;
    const QString held = u"退款中, 未发货"_s;
    QList<Case> all;
    for (const QString &refund : {QString(), u"退款中"_s, u"退款成功"_s, u"退款关闭"_s}) {
        const bool holds = refund == u"退款中"_s || refund == u"退款成功"_s;
        for (Purchase purchase : {Purchase::None, Purchase::Unshipped, Purchase::Shipped,
                                  Purchase::Closed, Purchase::Refunded}) {
            for (bool byHand : {false, true}) {
                Case c{};
                c.name = (refund.isEmpty() ? u"no refund"_s : refund) + u", "_s +
                         purchaseName(purchase) + (byHand ? u", ticked by hand"_s : QString());
                c.refund = refund;
                c.purchase = purchase;
                c.byHand = byHand;
                const bool shippable = purchase == Purchase::Shipped;
                const bool purchaseGone =
                    purchase == Purchase::Closed || purchase == Purchase::Refunded;
                c.ticked = shippable && !holds;
                c.colour = holds || purchaseGone ? u"orange"_s : shippable ? u"red"_s : u"black"_s;
                c.reason = holds ? asked : purchaseGone ? gone : QString();
                // Only a row with a waybill can ship; the consign page holds a refund back.
                const bool inBatch = shippable && (c.ticked || byHand);
                c.posted = inBatch && !holds;
                c.journal = !inBatch ? QString() : holds ? held : confirmed;
                if (!refund.isEmpty())
                    c.advice = !holds || purchase == Purchase::None || purchaseGone ? nothing
                               : purchase == Purchase::Unshipped                    ? cancel
                                                                                    : intercept;
                all.append(c);
            }
        }
    }
    return all;
}

const QString account = u"seller01"_s;
const QDate day(2024, 3, 5);

QString colourName(const QColor &colour)
{
    if (colour == QColor(255, 0, 0))
        return u"red"_s;
    if (colour == QColor(192, 96, 0))
        return u"orange"_s;
    return colour == QColor(0, 0, 0) ? u"black"_s : colour.name();
}

SimOrder simOrder(const QString &number, const QString &refund)
{
    SimOrder order;
    order.bizOrderId = number;
    order.buyerNick = u"consumer"_s;
    order.sellerNick = account;
    order.dealTime = QDateTime(day, QTime(12, 0));
    order.itemTitle = u"测试宝贝"_s;
    order.realPrice = u"20.00"_s;
    order.postFee = u"10.00"_s;
    order.address = u"张三，13800000000，浙江省 杭州市，310000"_s;
    if (!refund.isEmpty())
        order.refunds = {u"退款关闭"_s, refund};
    return order;
}

// What one case's order showed and became.
struct Outcome
{
    bool ticked = false;
    QString colour;
    QString reason;
    bool posted = false;
    QString journal;
    QString advice;
};
} // namespace

// Refunds from the sold list to the consign page: each case's sold order and purchase in a real
// store, the sold list refreshed and gated, hand ticks, one batch through the real browser against
// the simulated consign page, the journal and the window's advice.
class TestRefunds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void refundCase_data();
    void refundCase();
    void refundAfterTheDownloadIsCaughtOnTheConsignPage();
    void purchaseRefundedOrClosedGivesNoWaybillInAnyMode_data();
    void purchaseRefundedOrClosedGivesNoWaybillInAnyMode();

private:
    void logInAsSeller();
    [[nodiscard]] BatchShippingRun::Services driverServices();
    [[nodiscard]] OrderLists &lists();

    RecordedPrompts m_prompts;
    std::unique_ptr<MarketSimulator> m_simulator;
    std::unique_ptr<BrowserFixture> m_fixture;
    std::unique_ptr<WebBrowser> m_browser;
    std::optional<TestStore> m_store;
    std::unique_ptr<ConsignDriver> m_driver;
    LoginContext m_login;
    std::unique_ptr<OrderLists> m_lists;
    QHash<QString, Outcome> m_outcomes; // by case name
    QStringList m_questions;
    QString m_summary;
};

void TestRefunds::initTestCase()
{
    m_simulator = StartSimulator();
    QVERIFY(m_simulator);
    m_store.emplace();
    QVERIFY(m_store->store);
    Store &store = *m_store->store;

    const QList<Case> all = cases();
    MarketData data;
    data.accounts = {{account, u"sell-secret-01"_s, account, SimAccount::Kind::Sell, false}};
    for (int i = 0; i < all.size(); ++i) {
        const Case &c = all.at(i);
        const QString number = QString::number(7000000001LL + i);
        data.orders.append(simOrder(number, c.refund));
        QVariantMap sold{{u"seller_nick"_s, account},
                         {u"bizOrderId"_s, number},
                         {u"nick"_s, u"consumer"_s},
                         {u"addr"_s, QString(u"addr "_s + number)}};
        if (!c.refund.isEmpty())
            sold.insert(u"refund_state"_s, c.refund);
        InsertOrder(store, Side::Sold, sold, day);
        if (c.purchase == Purchase::None)
            continue;
        QVariantMap bought{{u"nick"_s, u"buyer01"_s},
                           {u"bizOrderId"_s, QString(u"B"_s + number)},
                           {u"bizOrderId_fk"_s, number},
                           {u"logistics_type"_s, u"快递"_s},
                           {u"logistics_company"_s, u"顺丰速运"_s},
                           {u"logistics_id"_s, QString(u"SF10000000"_s + QString::number(i))}};
        switch (c.purchase) {
        case Purchase::Unshipped:
            bought.insert(u"trade_status"_s, 2);
            bought.insert(u"logistics_id"_s, QString());
            break;
        case Purchase::Shipped:
            bought.insert(u"trade_status"_s, 1);
            break;
        case Purchase::Closed:
            bought.insert(u"trade_status"_s, 4);
            break;
        case Purchase::Refunded:
            bought.insert(u"trade_status"_s, 1);
            bought.insert(u"refund_state"_s, u"退款成功"_s);
            break;
        case Purchase::None:
            break;
        }
        InsertOrder(store, Side::Bought, bought, day);
    }
    m_simulator->marketplace().setInitialData(data);
    m_fixture = std::make_unique<BrowserFixture>();
    m_browser = m_fixture->makeBrowser(u"_WebBrowserSend"_s);
    m_driver = std::make_unique<ConsignDriver>(*m_browser, store, m_fixture->trace, m_prompts,
                                               m_simulator->origin());
    logInAsSeller();

    OrderLists &list = lists();
    list.setAssociationMode(ByOrderNumbers);
    list.RefreshData(Side::Sold);
    OrderListModel &sold = *list.model(Side::Sold);
    QCOMPARE(sold.rowCount(), all.size());
    QHash<QString, QString> nameOf;
    for (int i = 0; i < all.size(); ++i)
        nameOf.insert(QString::number(7000000001LL + i), all.at(i).name);
    for (int row = 0; row < sold.rowCount(); ++row) {
        const OrderRow &values = sold.row(row);
        const QString name = nameOf.value(values.subItem(OrderRow::OrderId));
        Outcome &outcome = m_outcomes[name];
        outcome.ticked = values.checked;
        outcome.colour = colourName(sold.cellForeground(row, 1));
        outcome.reason = values.holdNote;
    }
    for (int row = 0; row < sold.rowCount(); ++row) {
        const QString number = sold.row(row).subItem(OrderRow::OrderId);
        if (all.at(int(number.toLongLong() - 7000000001LL)).byHand)
            sold.setChecked(row, true);
    }

    m_prompts.setAnswerer([this](const MessageRequest &request) {
        if (request.buttons.testFlag(MessageBox::Yes)) {
            m_questions << request.text;
            return MessageBox::Yes;
        }
        m_summary = request.text;
        return MessageBox::Ok;
    });
    const auto restoreBoxes = qScopeGuard([this] { m_prompts.setAnswerer({}); });
    BatchShippingRun run(sold, m_fixture->progress, m_fixture->trace, m_prompts, driverServices());
    QCOMPARE(run.start(), BatchShippingRun::StartResult::Started);
    while (run.step(false)) {
    }

    for (const SimShipment &shipment : m_simulator->marketplace().consign().shipments())
        m_outcomes[nameOf.value(shipment.orderNumber)].posted = true;
    for (const JournalEntry &entry : m_driver->journal().entries())
        m_outcomes[nameOf.value(entry.orderNumber)].journal =
            JournalState::displayText(entry.state);
    RefundDesk desk(store);
    PaneFilter filter;
    filter.startDate = day;
    filter.endDate = day;
    for (const RefundCase &refund : desk.cases(account, filter, ByOrderNumbers))
        m_outcomes[nameOf.value(refund.orderNumber)].advice = refund.advice;
}

void TestRefunds::cleanupTestCase()
{
    m_lists.reset();
    m_driver.reset();
    m_browser.reset();
    m_fixture.reset();
    m_store.reset();
    m_simulator.reset();
}

OrderLists &TestRefunds::lists()
{
    if (!m_lists) {
        m_login.currentSellAccount = account;
        m_login.currentSellAccountShort = account;
        m_login.currentBuyAccountShort = u"buyer01"_s;
        m_lists =
            std::make_unique<OrderLists>(*m_store->store, m_fixture->progress, m_fixture->trace,
                                         m_prompts, m_login, m_simulator->origin());
        m_lists->setFilterSource([](Side) {
            PaneFilter filter;
            filter.startDate = day;
            filter.endDate = day;
            filter.statusTicked.fill(true);
            return filter;
        });
    }
    return *m_lists;
}

void TestRefunds::logInAsSeller()
{
    m_browser->Navigate2(m_simulator->origin() + u"/member/login.jhtml"_s,
                         "TPL_username=seller01&TPL_password=sell-secret-01");
    m_browser->WaitForDocument();
    QVERIFY(m_browser->LocationURL().endsWith(u"/my_taobao.htm"_s));
}

BatchShippingRun::Services TestRefunds::driverServices()
{
    BatchShippingRun::Services services;
    services.ship = [this](const ShipmentRow &row) { return m_driver->ship(row); };
    services.verdict = [this](const QString &order) { return m_driver->journal().verdict(order); };
    return services;
}

void TestRefunds::refundCase_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("posted");
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QString>("advice");
    for (const Case &c : cases())
        QTest::newRow(qPrintable(c.name))
            << c.ticked << c.colour << c.reason << c.posted << c.journal << c.advice;
}

void TestRefunds::refundCase()
{
    QFETCH(bool, ticked);
    QFETCH(QString, colour);
    QFETCH(QString, reason);
    QFETCH(bool, posted);
    QFETCH(QString, journal);
    QFETCH(QString, advice);
    const Outcome outcome = m_outcomes.value(QString::fromUtf8(QTest::currentDataTag()));
    QCOMPARE(outcome.ticked, ticked);
    QCOMPARE(outcome.colour, colour);
    QCOMPARE(outcome.reason, reason);
    QCOMPARE(outcome.posted, posted);
    QCOMPARE(outcome.journal, journal);
    QCOMPARE(outcome.advice, advice);
}

// A refund that begins after the download: the list ticks the order, the consign page holds it
// back, and once the refund is closed the order ships after all.
void TestRefunds::refundAfterTheDownloadIsCaughtOnTheConsignPage()
{
    // The batch of the table named the hand-ticked orders in refund and asked once more.
    QCOMPARE(m_questions.size(), 2);
    QVERIFY(m_questions.first().contains(u"买家申请退款, 手动勾选: 订单 "_s));
    QVERIFY(m_questions.last().startsWith(u"以下订单的买家已申请退款, 确定仍要发货吗?"_s));
    QVERIFY(m_summary.contains(u"买家已申请退款, 未发货 (2): "_s));

    Store &store = *m_store->store;
    const QString number = u"7100000001"_s;
    m_simulator->marketplace().data().orders.append(simOrder(number, {}));
    InsertOrder(store, Side::Sold,
                {{u"seller_nick"_s, account}, {u"bizOrderId"_s, number}, {u"nick"_s, u"c"_s}}, day);
    InsertOrder(store, Side::Bought,
                {{u"nick"_s, u"buyer01"_s},
                 {u"bizOrderId"_s, QString(u"B"_s + number)},
                 {u"bizOrderId_fk"_s, number},
                 {u"trade_status"_s, 1},
                 {u"logistics_type"_s, u"快递"_s},
                 {u"logistics_company"_s, u"顺丰速运"_s},
                 {u"logistics_id"_s, u"SF7100000001"_s}},
                day);
    OrderLists &list = lists();
    list.RefreshData(Side::Sold);
    OrderListModel &sold = *list.model(Side::Sold);
    int row = -1;
    for (int i = 0; i < sold.rowCount(); ++i) {
        if (sold.row(i).subItem(OrderRow::OrderId) == number)
            row = i;
    }
    QVERIFY(row >= 0);
    QVERIFY(sold.row(row).checked);
    list.UnCheckedAll(Side::Sold);
    sold.setChecked(row, true);

    // The buyer asks for a refund now.
    m_simulator->marketplace().data().order(number)->refunds = {u"退款中"_s};
    QStringList boxes;
    m_prompts.setAnswerer([&boxes](const MessageRequest &request) {
        boxes << request.text;
        return request.buttons.testFlag(MessageBox::Yes) ? MessageBox::Yes : MessageBox::Ok;
    });
    const auto restoreBoxes = qScopeGuard([this] { m_prompts.setAnswerer({}); });
    const auto shipmentsOf = [this, &number] {
        QList<SimShipment> found;
        for (const SimShipment &shipment : m_simulator->marketplace().consign().shipments()) {
            if (shipment.orderNumber == number)
                found.append(shipment);
        }
        return found;
    };
    {
        BatchShippingRun run(sold, m_fixture->progress, m_fixture->trace, m_prompts,
                             driverServices());
        QCOMPARE(run.start(), BatchShippingRun::StartResult::Started);
        while (run.step(false)) {
        }
    }
    QVERIFY(shipmentsOf().isEmpty());
    QCOMPARE(boxes.size(), 2); // the confirmation and the summary
    QCOMPARE(boxes.last(), BatchShippingRun::finishedText() +
                               u"\r\n\r\n已发货: 0\r\n买家已申请退款, 未发货 (1): "_s + number);
    QCOMPARE(sold.row(row).hold, ShipmentHold::BuyerRefund);
    QCOMPARE(sold.row(row).subItem(OrderRow::Refund), u"退款中"_s);
    QCOMPARE(m_driver->journal().entries(number).first().state, JournalState::refundRequested());
    QCOMPARE(m_driver->journal().verdict(number), JournalVerdict::NotShipped);
    // The store keeps the page's word, so that the next refresh holds the order as well.
    QCOMPARE(SelectedRows(store, u"select trade_status,refund_state from TB_Order_Object"
                                 " where bizOrderId='"_s +
                                     number + u"'"_s),
             QStringList{u"2|退款中"_s});

    // The buyer withdraws it: the seller ticks the order again, is asked twice, and it ships.
    m_simulator->marketplace().data().order(number)->refunds = {u"退款关闭"_s};
    sold.setChecked(row, true);
    boxes.clear();
    {
        BatchShippingRun run(sold, m_fixture->progress, m_fixture->trace, m_prompts,
                             driverServices());
        QCOMPARE(run.start(), BatchShippingRun::StartResult::Started);
        while (run.step(false)) {
        }
    }
    QCOMPARE(boxes.size(), 3);
    QVERIFY(boxes.at(1).contains(number));
    QCOMPARE(shipmentsOf(), QList<SimShipment>({{number, u"SF"_s, u"SF7100000001"_s}}));
    QCOMPARE(m_driver->journal().entries(number).first().state, JournalState::confirmed());
}

void TestRefunds::purchaseRefundedOrClosedGivesNoWaybillInAnyMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("by address") << int(ByAddress);
    QTest::newRow("by order numbers") << int(ByOrderNumbers);
    QTest::newRow("by receiver, mobile and phone") << int(ByReceiverMobileAndPhone);
    QTest::newRow("by receiver and mobile") << int(ByReceiverAndMobile);
    QTest::newRow("smart") << int(SmartMatch);
}

// Order 1 matches only a closed purchase; order 2 a purchase in refund and one that ships.
void TestRefunds::purchaseRefundedOrClosedGivesNoWaybillInAnyMode()
{
    QFETCH(int, mode);
    TestStore test;
    Store &store = *test.store;
    const auto person = [](int n) {
        const QString mobile = u"1380000000"_s + QString::number(n);
        const QString name = u"收货人"_s + QString::number(n);
        const QString addr = name + u"，"_s + mobile + u"，浙江省 杭州市 西湖区 文三路 "_s +
                             QString::number(n) + u" 号，310000"_s;
        const QString phone = u"0571-8800000"_s + QString::number(n);
        const QStringList keys = MatchKeyValues(addr, name, mobile, phone);
        return QVariantMap{{u"addr"_s, addr},
                           {u"receiver_name"_s, name},
                           {u"receiver_mobile"_s, mobile},
                           {u"receiver_phone"_s, phone},
                           {u"match_mobile"_s, keys.at(0)},
                           {u"match_name"_s, keys.at(1)},
                           {u"match_addr"_s, keys.at(2)}};
    };
    const auto insert = [&](Side side, int n, QVariantMap values) {
        values.insert(person(n));
        InsertOrder(store, side, values, day);
    };
    insert(Side::Sold, 1, {{u"seller_nick"_s, account}, {u"bizOrderId"_s, u"9000000001"_s}});
    insert(Side::Sold, 2, {{u"seller_nick"_s, account}, {u"bizOrderId"_s, u"9000000002"_s}});
    const auto purchase = [&](int n, const QString &number, int status, const QString &refund,
                              const QString &waybill) {
        QVariantMap values{{u"nick"_s, u"buyer01"_s},
                           {u"bizOrderId"_s, number},
                           {u"bizOrderId_fk"_s, QString(u"900000000"_s + QString::number(n))},
                           {u"trade_status"_s, status},
                           {u"logistics_type"_s, u"快递"_s},
                           {u"logistics_company"_s, u"顺丰速运"_s},
                           {u"logistics_id"_s, waybill}};
        if (!refund.isEmpty())
            values.insert(u"refund_state"_s, refund);
        insert(Side::Bought, n, values);
    };
    purchase(1, u"B1"_s, 4, {}, u"SF0000000001"_s);
    purchase(2, u"B2a"_s, 1, u"退款中"_s, u"SF0000000002"_s);
    purchase(2, u"B2b"_s, 1, {}, u"SF0000000003"_s);

    LoginContext login;
    login.currentSellAccountShort = account;
    OrderLists list(store, m_fixture->progress, m_fixture->trace, m_prompts, login,
                    m_simulator->origin());
    list.setFilterSource([](Side) {
        PaneFilter filter;
        filter.startDate = day;
        filter.endDate = day;
        filter.statusTicked.fill(true);
        return filter;
    });
    list.setAssociationMode(AssociationMode(mode));
    list.RefreshData(Side::Sold);
    QStringList rows;
    for (const OrderRow &row : list.model(Side::Sold)->rows())
        rows << row.subItem(OrderRow::OrderId) + u'|' + row.subItem(OrderRow::Waybill) + u'|' +
                    (row.checked ? u"ticked"_s : u"-"_s) + u'|' + row.holdNote;
    rows.sort();
    QCOMPARE(rows, (QStringList{u"9000000001||-|采购单已退款或关闭"_s,
                                u"9000000002|SF0000000003|ticked|"_s}));
}

QTEST_MAIN(TestRefunds)
#include "tst_refunds.moc"
