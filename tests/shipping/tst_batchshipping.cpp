#include "apperror.h"
#include "batchshipping.h"
#include "messagebox.h"
#include "orderlistmodel.h"
#include "progresspanel.h"

#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

// The batch run over a real sold list model, with the consign driver replaced by a function that
// records the orders it is asked to ship.
class TestBatchShipping : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startUnticksRowsThatCannotShip_data();
    void startUnticksRowsThatCannotShip();
    void startWithNothingShippableOnlyWarns();
    void declinedStartKeepsTheTicks();
    void startDoesNothingWhileThePanelShows();
    void startClearsTheCancelFlag();
    void eachStepShowsItsOrderInThePanel();
    void fiveOrdersWithTheSecondFailing_data();
    void fiveOrdersWithTheSecondFailing();
    void restartAfterAFailureResumesWithTheFailedOrder();
    void cancelAfterAShipmentEndsTheRunSilently();
    void cancelDuringAPageLoad_data();
    void cancelDuringAPageLoad();
    void sortingDuringAShipmentFollowsTheRow();
    void clearingTheListDuringAShipmentIsHarmless();
    void errorInAStepLeavesThePanelShown();
    void texts();

private:
    void addRow(const QString &orderNumber, const QString &status = u"买家已付款"_s,
                const QString &method = u"快递"_s, const QString &waybill = u"W"_s,
                bool checked = true);
    [[nodiscard]] QStringList column(int subItem) const;
    [[nodiscard]] QList<bool> ticks() const;
    // Runs the steps as the window's timer does, until a step ends the run.
    void runSteps(bool ignoreErrors);

    std::optional<OrderListModel> m_list;
    std::optional<ProgressPanel> m_panel;
    std::optional<BatchShippingRun> m_run;
    QList<MessageRequest> m_messages;
    QMessageBox::StandardButton m_answer = QMessageBox::Yes;
    QStringList m_attempted;
    QStringList m_failing;                  // order numbers the marketplace refuses
    std::function<void()> m_duringShipment; // what happens while a page loads
};

void TestBatchShipping::init()
{
    m_list.emplace(OrderListModel::SoldSide);
    m_panel.emplace();
    m_messages.clear();
    m_attempted.clear();
    m_failing.clear();
    m_duringShipment = nullptr;
    m_answer = QMessageBox::Yes;
    MessageBox::setAnswerer([this](const MessageRequest &request) {
        m_messages.append(request);
        return request.buttons.testFlag(QMessageBox::Yes) ? m_answer : QMessageBox::Ok;
    });
    m_run.emplace(*m_list, *m_panel,
                  [this](const QString &order, const QString &company, const QString &waybill,
                         const QString &method) {
                      m_attempted << order + u'|' + company + u'|' + waybill + u'|' + method;
                      if (m_duringShipment)
                          m_duringShipment();
                      return !m_failing.contains(order);
                  });
}

void TestBatchShipping::cleanup()
{
    MessageBox::setAnswerer({});
    m_run.reset();
    m_panel.reset();
    m_list.reset();
}

void TestBatchShipping::addRow(const QString &orderNumber, const QString &status,
                               const QString &method, const QString &waybill, bool checked)
{
    OrderRow row;
    row.caption = u"0"_s;
    row.subItems[OrderRow::Status] = status;
    row.subItems[OrderRow::OrderId] = orderNumber;
    row.subItems[OrderRow::ShippingMethod] = method;
    row.subItems[OrderRow::Company] = method == u"虚拟物品"_s ? QString() : u"顺丰速运"_s;
    row.subItems[OrderRow::Waybill] = waybill.isEmpty() ? waybill : waybill + orderNumber;
    row.checked = checked;
    std::vector<OrderRow> rows;
    rows.push_back(row);
    m_list->appendRows(std::move(rows));
}

QStringList TestBatchShipping::column(int subItem) const
{
    QStringList values;
    for (const OrderRow &row : m_list->rows())
        values << row.subItem(subItem);
    return values;
}

QList<bool> TestBatchShipping::ticks() const
{
    QList<bool> values;
    for (const OrderRow &row : m_list->rows())
        values << row.checked;
    return values;
}

void TestBatchShipping::runSteps(bool ignoreErrors)
{
    while (m_run->step(ignoreErrors)) {
    }
}

void TestBatchShipping::startUnticksRowsThatCannotShip_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("waybill");
    QTest::addColumn<bool>("stays");

    QTest::newRow("paid with a waybill") << u"买家已付款"_s << u"快递"_s << u"W"_s << true;
    QTest::newRow("virtual goods without a waybill")
        << u"买家已付款"_s << u"虚拟物品"_s << u""_s << true;
    QTest::newRow("paid without a waybill") << u"买家已付款"_s << u"快递"_s << u""_s << false;
    QTest::newRow("already shipped") << u"卖家已发货"_s << u"快递"_s << u"W"_s << false;
    QTest::newRow("closed") << u"交易关闭"_s << u"快递"_s << u"W"_s << false;
    QTest::newRow("unknown status") << u"未知"_s << u"虚拟物品"_s << u""_s << false;
}

void TestBatchShipping::startUnticksRowsThatCannotShip()
{
    QFETCH(QString, status);
    QFETCH(QString, method);
    QFETCH(QString, waybill);
    QFETCH(bool, stays);

    addRow(u"1"_s);
    addRow(u"2"_s, status, method, waybill);
    addRow(u"3"_s, u"买家已付款"_s, u"快递"_s, u""_s, false);

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    QCOMPARE(ticks(), (QList<bool>{true, stays, false}));
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.at(0).text, stays ? u"是否开始执行批量发货?  (订单数:2)"_s
                                          : u"是否开始执行批量发货?  (订单数:1)"_s);
    QCOMPARE(m_messages.at(0).caption, u"提示"_s);
    QCOMPARE(m_messages.at(0).icon, QMessageBox::Question);
    QVERIFY(m_attempted.isEmpty());
}

void TestBatchShipping::startWithNothingShippableOnlyWarns()
{
    addRow(u"1"_s, u"卖家已发货"_s);
    addRow(u"2"_s, u"买家已付款"_s, u"快递"_s, u""_s);

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::NothingTicked);
    QCOMPARE(ticks(), (QList<bool>{false, false}));
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.at(0).text, u"请勾选要批量发货的订单."_s);
    QCOMPARE(m_messages.at(0).icon, QMessageBox::Warning);
    QVERIFY(!m_panel->isVisible());
}

void TestBatchShipping::declinedStartKeepsTheTicks()
{
    addRow(u"1"_s);
    addRow(u"2"_s);
    m_panel->cancel();
    m_answer = QMessageBox::No;

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Declined);
    QCOMPARE(ticks(), (QList<bool>{true, true}));
    QVERIFY(m_panel->cancelRequested());
}

void TestBatchShipping::startDoesNothingWhileThePanelShows()
{
    addRow(u"1"_s, u"卖家已发货"_s);
    m_panel->show();

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Busy);
    QCOMPARE(ticks(), QList<bool>{true});
    QVERIFY(m_messages.isEmpty());
}

void TestBatchShipping::startClearsTheCancelFlag()
{
    addRow(u"1"_s);
    m_panel->cancel(); // a download was cancelled before

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    QVERIFY(!m_panel->cancelRequested());
    runSteps(false);
    QCOMPARE(m_attempted, QStringList{u"1|顺丰速运|W1|快递"_s});
}

void TestBatchShipping::eachStepShowsItsOrderInThePanel()
{
    addRow(u"1001"_s);
    addRow(u"1002"_s, u"买家已付款"_s, u"虚拟物品"_s, u""_s);
    QSignalSpy placements(&*m_panel, &ProgressPanel::placementRequested);
    QStringList captions;
    m_duringShipment = [&] {
        QVERIFY(m_panel->isVisible());
        captions << m_panel->caption();
    };

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    runSteps(false);

    QCOMPARE(captions,
             (QStringList{u"正在发货中...(订单号:1001)\r\n快递，物流公司:顺丰速运，运单号：W1001"_s,
                          u"正在发货中...(订单号:1002)\r\n虚拟物品，物流公司:，运单号："_s}));
    QCOMPARE(placements.size(), 2);
    QCOMPARE(placements.at(0).at(0).toInt(), int(ProgressPanel::SoldPane));
    QVERIFY(!m_panel->isVisible());
    QCOMPARE(m_messages.last().text, u"完成批量发货，请确认."_s);
    QCOMPARE(m_messages.last().icon, QMessageBox::Information);
}

void TestBatchShipping::fiveOrdersWithTheSecondFailing_data()
{
    QTest::addColumn<bool>("ignoreErrors");
    QTest::addColumn<QStringList>("attempted");
    QTest::addColumn<QList<bool>>("ticks");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QString>("lastMessage");

    const QString paid = u"买家已付款"_s;
    const QString shipped = u"卖家已发货"_s;
    QTest::newRow("ignoring errors ships the other four")
        << true << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}
        << QList<bool>{false, false, false, false, false}
        << QStringList{shipped, paid, shipped, shipped, shipped} << u"完成批量发货，请确认."_s;
    QTest::newRow("without ignoring errors the run stops at the second")
        << false << QStringList{u"1"_s, u"2"_s} << QList<bool>{false, true, true, true, true}
        << QStringList{shipped, paid, paid, paid, paid} << BatchShippingRun::failureText(u"2"_s);
}

void TestBatchShipping::fiveOrdersWithTheSecondFailing()
{
    QFETCH(bool, ignoreErrors);
    QFETCH(QStringList, attempted);
    QFETCH(QList<bool>, ticks);
    QFETCH(QStringList, statuses);
    QFETCH(QString, lastMessage);

    for (const QString &order : {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s})
        addRow(order);
    m_failing << u"2"_s;

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    runSteps(ignoreErrors);

    QStringList attemptedOrders;
    for (const QString &each : std::as_const(m_attempted))
        attemptedOrders << each.section(u'|', 0, 0);
    QCOMPARE(attemptedOrders, attempted);
    QCOMPARE(this->ticks(), ticks);
    QCOMPARE(column(OrderRow::Status), statuses);
    QCOMPARE(m_messages.last().text, lastMessage);
    QCOMPARE(m_messages.last().icon,
             ignoreErrors ? QMessageBox::Information : QMessageBox::Critical);
    QCOMPARE(m_messages.last().caption, u"提示"_s);
    QVERIFY(!m_panel->isVisible());
}

void TestBatchShipping::restartAfterAFailureResumesWithTheFailedOrder()
{
    for (const QString &order : {u"1"_s, u"2"_s, u"3"_s})
        addRow(order);
    m_failing << u"2"_s;
    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    runSteps(false);

    m_failing.clear(); // the operator logged in again
    m_attempted.clear();
    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    QCOMPARE(m_messages.last().text, u"是否开始执行批量发货?  (订单数:2)"_s);
    runSteps(false);

    QCOMPARE(m_attempted, (QStringList{u"2|顺丰速运|W2|快递"_s, u"3|顺丰速运|W3|快递"_s}));
    QCOMPARE(column(OrderRow::Status), QStringList(3, u"卖家已发货"_s));
}

void TestBatchShipping::cancelAfterAShipmentEndsTheRunSilently()
{
    for (const QString &order : {u"1"_s, u"2"_s, u"3"_s})
        addRow(order);
    m_duringShipment = [this] { m_panel->cancel(); };

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    const qsizetype messagesBefore = m_messages.size();
    runSteps(false);

    QCOMPARE(m_attempted.size(), 1);
    QCOMPARE(ticks(), (QList<bool>{false, true, true}));
    QCOMPARE(column(OrderRow::Status).first(), u"卖家已发货"_s);
    QCOMPARE(m_messages.size(), messagesBefore);
}

void TestBatchShipping::cancelDuringAPageLoad_data()
{
    QTest::addColumn<bool>("ignoreErrors");
    QTest::addColumn<QList<bool>>("ticks");
    QTest::addColumn<bool>("failureShown");

    QTest::newRow("without ignoring errors the failure message ends the run")
        << false << QList<bool>{true, true} << true;
    QTest::newRow("ignoring errors unticks the row and ends silently")
        << true << QList<bool>{false, true} << false;
}

void TestBatchShipping::cancelDuringAPageLoad()
{
    QFETCH(bool, ignoreErrors);
    QFETCH(QList<bool>, ticks);
    QFETCH(bool, failureShown);

    addRow(u"1"_s);
    addRow(u"2"_s);
    // The driver gives up when the cancel flag ends its page wait.
    m_duringShipment = [this] {
        m_panel->cancel();
        m_failing << u"1"_s;
    };
    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    const qsizetype messagesBefore = m_messages.size();
    runSteps(ignoreErrors);

    QCOMPARE(m_attempted.size(), 1);
    QCOMPARE(this->ticks(), ticks);
    QCOMPARE(column(OrderRow::Status), QStringList(2, u"买家已付款"_s));
    QCOMPARE(m_messages.size(), messagesBefore + (failureShown ? 1 : 0));
    if (failureShown)
        QCOMPARE(m_messages.last().text, BatchShippingRun::failureText(u"1"_s));
}

void TestBatchShipping::sortingDuringAShipmentFollowsTheRow()
{
    for (const QString &order : {u"1"_s, u"2"_s, u"3"_s})
        addRow(order);
    const int orderColumn = OrderRow::OrderId + 1;
    bool sorted = false;
    m_duringShipment = [&] {
        if (!sorted)
            m_list->sortByColumn(orderColumn, false);
        sorted = true;
    };

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    QVERIFY(m_run->step(false));
    // Order 1 moved to the bottom while it shipped; it is the row marked shipped.
    QCOMPARE(column(OrderRow::OrderId), (QStringList{u"3"_s, u"2"_s, u"1"_s}));
    QCOMPARE(ticks(), (QList<bool>{true, true, false}));
    QCOMPARE(column(OrderRow::Status),
             (QStringList{u"买家已付款"_s, u"买家已付款"_s, u"卖家已发货"_s}));
    runSteps(false);

    QStringList order;
    for (const QString &each : std::as_const(m_attempted))
        order << each.section(u'|', 0, 0);
    QCOMPARE(order, (QStringList{u"1"_s, u"3"_s, u"2"_s}));
}

void TestBatchShipping::clearingTheListDuringAShipmentIsHarmless()
{
    addRow(u"1"_s);
    addRow(u"2"_s);
    m_duringShipment = [this] { m_list->clear(); };

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    runSteps(false);

    QCOMPARE(m_attempted.size(), 1);
    QCOMPARE(m_messages.last().text, u"完成批量发货，请确认."_s);
}

void TestBatchShipping::errorInAStepLeavesThePanelShown()
{
    addRow(u"1"_s);
    BatchShippingRun failing(*m_list, *m_panel,
                             [](const QString &, const QString &, const QString &,
                                const QString &) -> bool { throw AppError(u"页面错误"_s); });
    QCOMPARE(failing.start(), BatchShippingRun::StartResult::Started);
    QVERIFY_THROWS_EXCEPTION(AppError, (void)failing.step(false));
    QVERIFY(m_panel->isVisible());
    QCOMPARE(ticks(), QList<bool>{true});
}

void TestBatchShipping::texts()
{
    QCOMPARE(BatchShippingRun::failureText(u"281938475610"_s),
             u"发货失败.订单号:281938475610\r\n\r\n原因可能如下:"
             "\r\n1.该订单非买家已付款，等待卖家发货状态。"
             "\r\n2.网络不稳定造成，请检查一下网络是否正常。"
             "\r\n3.本机IE无法正常访问淘宝,请尝试使用IE访问淘宝。"
             "\r\n4.登录时间过长，淘宝会话超时,请重新登录。"_s);
    QCOMPARE(BatchShippingRun::progressText(u"9"_s, u"快递"_s, u"EMS"_s, u"E1"_s),
             u"正在发货中...(订单号:9)\r\n快递，物流公司:EMS，运单号：E1"_s);
}

QTEST_MAIN(TestBatchShipping)
#include "tst_batchshipping.moc"
