/*
 * Runs BatchShippingRun over a real list model and progress panel, with the marketplace, the
 * shipment journal and the seller's answers replaced by fields of the fixture. A test fills the
 * list, calls start(), which checks the ticked rows and asks the seller, and then calls step()
 * until it returns false. Steps reach the ship function made in services(), which records the
 * attempt, runs m_duringShipment as the events of a loading page, and only then reads the outcome.
 * Messages collect in m_messages, the question of start() included, so tests look at the first or
 * last one or compare counts. init() builds the whole set afresh for each test function and data
 * row.
 */
#include "base/debugtrace.h"
#include "base/messagebox.h"
#include "base/progresspanel.h"
#include "orders/shipmentgate.h"
#include "shipping/batchshipping.h"
#include "shipping/consignpage.h"
#include "support/recordedprompts.h"
#include "textutil/apperror.h"
#include "textutil/courierrules.h"
#include "views/orderlistmodel.h"
#include "views/tooltiptext.h"

#include <QSignalSpy>
#include <QTest>

#include <optional>
#include <utility>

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
    void startReadsTheWholeListFirst_data();
    void startReadsTheWholeListFirst();
    void startWalksTheRowsNotRead_data();
    void startWalksTheRowsNotRead();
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
    void refreshDuringAShipmentFindsTheRowAgain();
    void deletingTheShippingRowDuringItsShipmentLeavesTheOthers();
    void theCandidateRowShippedTakesTheOutcome();
    void errorInAStepLeavesThePanelShown();
    void startIsRefusedWhileARunIsUnderWay();
    void runUnderWayKeepsOtherWorkOut();
    void secondRowOfAnOrderIsSkipped();
    void outcomes_data();
    void outcomes();
    void journalVerdictsAreSettledAndCountedBeforeTheStart();
    void handTickedHeldRowIsNamedInTheConfirmation_data();
    void handTickedHeldRowIsNamedInTheConfirmation();
    void eachHandTickedRowHasItsOwnReason();
    void shippedRowLosesItsHold_data();
    void shippedRowLosesItsHold();
    void waybillShippedOnAnotherOrderIsNotPosted_data();
    void waybillShippedOnAnotherOrderIsNotPosted();
    void handTickedMismatchedWaybillShipsNormalized();
    void gatedRowsShipNothingUnchosen_data();
    void gatedRowsShipNothingUnchosen();
    void previewShowsThePlanThenAsksAgain();
    void outcomeIsWhatTheSellerWasToldAtTheEnd();
    void texts();

private:
    void addRow(const QString &orderNumber, const QString &status = u"买家已付款"_s,
                const QString &method = u"快递"_s, const QString &waybill = u"W"_s,
                bool checked = true);
    // Reads the values from the top of the list down, so a test also sees where a sort or a
    // refresh has put each row.
    [[nodiscard]] QStringList column(int subItem) const;
    [[nodiscard]] QList<bool> ticks() const;
    // Runs the steps as the window's timer does, until a step ends the run.
    void runSteps(bool ignoreErrors);
    // While the first order ships, the list is refreshed once with the rows `relisted` makes of
    // those it holds, as a refresh after the seller deleted rows does.
    using Relisting = std::function<std::vector<OrderRow>(const std::vector<OrderRow> &)>;
    void relistWhileTheFirstShips(Relisting relisted);

    // Stands for the seller: init() gives it a function that records each request in m_messages
    // and returns the answer.
    RecordedPrompts m_prompts;
    // The list, panel, trace and run are optionals so that init() can construct them anew for each
    // test and cleanup() can destroy them in a chosen order.
    std::optional<OrderListModel> m_list;
    std::optional<ProgressPanel> m_panel;
    [[nodiscard]] BatchShippingRun::Services services();

    std::optional<DebugTrace> m_trace;
    // Works on the list, panel, trace and prompts above, so it is built after them and destroyed
    // before them.
    std::optional<BatchShippingRun> m_run;
    QHash<QString, ShipOutcome> m_outcomes;        // the marketplace's answer, Confirmed by default
    QHash<QString, JournalVerdict> m_verdicts;     // what the journal says before the start
    // The keys are waybills in normal form, such as W1, because the run looks them up that way
    // even when the row shows w-1.
    QHash<QString, QStringList> m_journalWaybills; // waybill -> orders confirmed with it
    // Counts the calls of services.reconcile; a start is expected to make exactly one.
    int m_reconciliations = 0;
    QList<QList<PlannedShipment>> m_previews;
    // Requests in the order they were shown, questions and plain notices alike.
    QList<MessageRequest> m_messages;
    // Given to requests that offer a Yes button; the others are answered with Ok.
    MessageBox::Button m_answer = MessageBox::Yes;
    // One entry per call of the ship function, failed ones included, as
    // order|company|waybill|method, for example 1|顺丰速运|W1|快递.
    QStringList m_attempted;
    QStringList m_failing;                  // order numbers the marketplace refuses
    std::function<void()> m_duringShipment; // what happens while a page loads
};

// Qt Test calls this before each test function and each data row, so no tick, message or journal
// entry carries over from one to the next.
void TestBatchShipping::init()
{
    m_list.emplace(Side::Sold);
    m_panel.emplace();
    m_messages.clear();
    m_attempted.clear();
    m_failing.clear();
    m_duringShipment = nullptr;
    m_answer = MessageBox::Yes;
    // The function reads m_answer when a request arrives, so a test may change the answer after
    // init() has run.
    m_prompts.setAnswerer([this](const MessageRequest &request) {
        m_messages.append(request);
        return request.buttons.testFlag(MessageBox::Yes) ? m_answer : MessageBox::Ok;
    });
    m_trace.emplace();
    m_outcomes.clear();
    m_verdicts.clear();
    m_journalWaybills.clear();
    m_reconciliations = 0;
    m_previews.clear();
    // Comes last because the run is given the list, panel and trace constructed above. The
    // functions from services() read the fixture's fields when called, so tests can fill those
    // fields afterwards.
    m_run.emplace(*m_list, *m_panel, *m_trace, m_prompts, services());
}

// Builds the outside world of a run. Each function answers from a field of the fixture, and an
// order that no field mentions ships normally: outcome Confirmed, journal verdict NotShipped.
// errorInAStepLeavesThePanelShown takes a second set and replaces its ship function.
BatchShippingRun::Services TestBatchShipping::services()
{
    BatchShippingRun::Services services;
    services.ship = [this](const ShipmentRow &row) {
        // The waybill as the driver posts it.
        const QString waybill = PostedWaybill(row.shippingMethod, row.waybill);
        // Recorded before anything can fail, so m_attempted shows what was tried and not what
        // succeeded.
        m_attempted << row.orderNumber + u'|' + row.company + u'|' + waybill + u'|' +
                           row.shippingMethod;
        // Runs between the attempt and the reading of the outcome. cancelDuringAPageLoad depends
        // on this order: it adds order 1 to m_failing here, and the same shipment then fails.
        if (m_duringShipment)
            m_duringShipment();
        if (m_failing.contains(row.orderNumber))
            return ShipResult{ShipOutcome::Failed, {}};
        const ShipOutcome outcome = m_outcomes.value(row.orderNumber, ShipOutcome::Confirmed);
        // Only a refusal carries a text. The run repeats it in its closing message after the order
        // number, as 订单 1: 运单号 W1 不存在.
        if (outcome == ShipOutcome::Refused)
            return ShipResult{outcome, u"运单号 "_s + waybill + u" 不存在"_s};
        return ShipResult{outcome, {}};
    };
    services.reconcile = [this] {
        ++m_reconciliations;
        return ReconcileReport();
    };
    // What the journal knows of an order before the batch, as opposed to m_outcomes, which is what
    // an attempt to ship it brings.
    services.verdict = [this](const QString &order) {
        return m_verdicts.value(order, JournalVerdict::NotShipped);
    };
    services.shippedWaybills = [this](const QStringList &waybills) {
        QHash<QString, QStringList> shipped;
        // Only waybills with an entry come back, so a missing key means that the waybill has not
        // been used.
        for (const QString &waybill : waybills) {
            if (m_journalWaybills.contains(waybill))
                shipped.insert(waybill, m_journalWaybills.value(waybill));
        }
        return shipped;
    };
    // Virtual goods need no courier and get another kind of shipment; the plan shows this text to
    // the seller.
    services.kindOf = [](const QString &method, const QString &) {
        return method == u"虚拟物品"_s ? u"无需物流"_s : u"自己联系物流"_s;
    };
    services.preview = [this](const QList<PlannedShipment> &plan) { m_previews.append(plan); };
    return services;
}

// Runs after each test function and data row, also when the test has failed.
void TestBatchShipping::cleanup()
{
    // A test may have set a function that refers to its own local variables, as
    // previewShowsThePlanThenAsksAgain does, so it is dropped once the test is over.
    m_prompts.setAnswerer({});
    // The run goes first, since it works on the objects destroyed after it.
    m_run.reset();
    m_trace.reset();
    m_panel.reset();
    m_list.reset();
}

// Appends one row that can ship unless the arguments say otherwise. The waybill argument is only a
// prefix: the order number is added to it, so W for order 1 gives W1 and each order gets its own.
// An empty prefix stays empty and makes a row without a waybill. Virtual goods get no company.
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
    // A tick set here counts as the seller's own choice, since no shipment gate runs over rows
    // added this way.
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

// The step that ends the run returns false, and with it the loop stops. Messages shown at the end
// are therefore already in m_messages when this returns.
void TestBatchShipping::runSteps(bool ignoreErrors)
{
    while (m_run->step(ignoreErrors)) {
    }
}

// Installs a hook that rebuilds the list during the first shipment. Ticks, statuses and holds
// survive only as far as the given function copies them with the rows.
void TestBatchShipping::relistWhileTheFirstShips(Relisting relisted)
{
    m_duringShipment = [this, relisted = std::move(relisted), done = false]() mutable {
        // The hook is called for each shipment, but the list must change once only. The flag lives
        // in the lambda itself, which is why that is mutable.
        if (std::exchange(done, true))
            return;
        // The new rows are a vector of their own, made before the list is cleared, so the clearing
        // cannot take them away.
        std::vector<OrderRow> rows = relisted(m_list->rows());
        m_list->clear();
        m_list->appendRows(std::move(rows));
    };
}

// The table describes the second of three rows; stays tells whether its tick survives the start.
void TestBatchShipping::startUnticksRowsThatCannotShip_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("waybill");
    QTest::addColumn<bool>("stays");

    QTest::newRow("paid with a waybill") << u"买家已付款"_s << u"快递"_s << u"W"_s << true;
    // Virtual goods are the one case here that may ship with an empty waybill.
    QTest::newRow("virtual goods without a waybill")
        << u"买家已付款"_s << u"虚拟物品"_s << u""_s << true;
    QTest::newRow("paid without a waybill") << u"买家已付款"_s << u"快递"_s << u""_s << false;
    QTest::newRow("already shipped") << u"卖家已发货"_s << u"快递"_s << u"W"_s << false;
    QTest::newRow("closed") << u"交易关闭"_s << u"快递"_s << u"W"_s << false;
    // Virtual goods need no waybill, so only the status can be the reason for this row to lose its
    // tick.
    QTest::newRow("unknown status") << u"未知"_s << u"虚拟物品"_s << u""_s << false;
}

void TestBatchShipping::startUnticksRowsThatCannotShip()
{
    QFETCH(QString, status);
    QFETCH(QString, method);
    QFETCH(QString, waybill);
    QFETCH(bool, stays);

    // Row 1 can ship in each case, so the start succeeds even when row 2 is dropped. Row 3 has no
    // tick from the outset and must not gain one.
    addRow(u"1"_s);
    addRow(u"2"_s, status, method, waybill);
    addRow(u"3"_s, u"买家已付款"_s, u"快递"_s, u""_s, false);

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    QCOMPARE(ticks(), (QList<bool>{true, stays, false}));
    QCOMPARE(m_messages.size(), 1);
    // The count in the question covers the rows still ticked after the check: 2 when row 2 stays,
    // otherwise 1.
    QCOMPARE(m_messages.at(0).text, stays ? u"是否开始执行批量发货?  (订单数:2)"_s
                                          : u"是否开始执行批量发货?  (订单数:1)"_s);
    QCOMPARE(m_messages.at(0).caption, u"提示"_s);
    QCOMPARE(m_messages.at(0).icon, MessageBox::Question);
    // Start only plans and asks; shipping begins with the first step.
    QVERIFY(m_attempted.isEmpty());
}

// One row fails on its status, the other on its missing waybill. Both lose their ticks although no
// run begins, and the seller gets a warning in place of the question.
void TestBatchShipping::startWithNothingShippableOnlyWarns()
{
    addRow(u"1"_s, u"卖家已发货"_s);
    addRow(u"2"_s, u"买家已付款"_s, u"快递"_s, u""_s);

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::NothingTicked);
    QCOMPARE(ticks(), (QList<bool>{false, false}));
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.at(0).text, u"请勾选要批量发货的订单."_s);
    QCOMPARE(m_messages.at(0).icon, MessageBox::Warning);
    QVERIFY(!m_panel->isVisible());
}

// Saying No must leave things as they were: the ticks for the next try, and also the cancel flag,
// which start clears only once the seller has agreed.
void TestBatchShipping::declinedStartKeepsTheTicks()
{
    addRow(u"1"_s);
    addRow(u"2"_s);
    m_panel->cancel();
    m_answer = MessageBox::No;

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Declined);
    QCOMPARE(ticks(), (QList<bool>{true, true}));
    QVERIFY(m_panel->cancelRequested());
}

void TestBatchShipping::startReadsTheWholeListFirst_data()
{
    // Tells the row reader to report a failure; the start must then end before any question.
    QTest::addColumn<bool>("readFails");
    QTest::addColumn<QStringList>("attempted");
    // The whole list holds the first page's row 1 (a waybill on two orders): only 3 ships.
    QTest::newRow("the whole list read") << false << QStringList{u"3|顺丰速运|W3|快递"_s};
    QTest::newRow("the whole list could not be read") << true << QStringList();
}

// A list read in pages: the start reads the rest, and the whole list's decision holds.
void TestBatchShipping::startReadsTheWholeListFirst()
{
    QFETCH(bool, readFails);
    QFETCH(QStringList, attempted);
    addRow(u"1"_s);
    // Stands in for the reading of further pages. A request for less than the whole list gets a
    // batch without rows.
    m_list->setRowReader([&](bool all) {
        OrderListModel::RowBatch batch;
        if (!all || readFails) {
            batch.failed = readFails;
            return batch;
        }
        // The batch holds order 1 again, next to order 3. Since the list ends up with 1 and 3 once
        // each, a batch marked whole takes the place of the rows already read.
        batch.whole = true;
        for (const QString &order : {u"1"_s, u"3"_s}) {
            // The first row serves as a template, so the new rows are ticked, paid and have a
            // courier; only the order number and waybill change.
            OrderRow row = m_list->row(0);
            row.subItems[OrderRow::OrderId] = order;
            row.subItems[OrderRow::Waybill] = u"W"_s + order;
            // Seen against the whole list, order 1 shares its waybill with order 9, so its tick
            // from the first page is gone and it carries a hold. The batch must go by this later
            // decision.
            if (order == u"1"_s) {
                row.checked = false;
                row.hold = ShipmentHold::WaybillRepeated;
                row.holdNote = u"运单号重复: 订单 9"_s;
            }
            batch.rows.push_back(row);
        }
        return batch;
    });

    const BatchShippingRun::StartResult result = m_run->start();
    // A failed read counts as a declined start: a batch decided on part of the list could ship
    // order 1 wrongly.
    if (readFails) {
        QCOMPARE(result, BatchShippingRun::StartResult::Declined);
        QVERIFY(m_messages.isEmpty()); // the reader told of its failure itself
        return;
    }
    QCOMPARE(result, BatchShippingRun::StartResult::Started);
    QCOMPARE(column(OrderRow::OrderId), (QStringList{u"1"_s, u"3"_s}));
    runSteps(false);
    QCOMPARE(m_attempted, attempted);
}

void TestBatchShipping::startWalksTheRowsNotRead_data()
{
    QTest::addColumn<bool>("walkFails");
    QTest::addColumn<QStringList>("attempted");
    // Order 2 has two rows, on two pages; row 3 cannot ship.
    QTest::newRow("walked") << false
                            << QStringList{u"1|顺丰速运|W1|快递"_s, u"2|顺丰速运|W2|快递"_s,
                                           u"4|顺丰速运|W4|快递"_s};
    QTest::newRow("a page could not be read") << true << QStringList();
}

// A list whose pages can be decided alone: the batch takes the rows not read yet from its walk,
// each once and in list order, without reading them into the list.
void TestBatchShipping::startWalksTheRowsNotRead()
{
    QFETCH(bool, walkFails);
    QFETCH(QStringList, attempted);
    addRow(u"1"_s);
    // Makes rows from labels such as 2b. The first character is the order number and the whole
    // label the Uniqid, so 2 and 2b are two records of one order, both with waybill W2. The
    // template is copied here, before the reader is installed, so the walk does not depend on what
    // the list holds later.
    const auto rowsOf = [first = m_list->row(0)](const QStringList &orders) {
        std::vector<OrderRow> rows;
        for (const QString &order : orders) {
            OrderRow row = first;
            row.subItems[OrderRow::OrderId] = order.left(1);
            row.subItems[OrderRow::Uniqid] = order;
            row.subItems[OrderRow::Waybill] = u"W"_s + order.left(1);
            // The one row of the walk that cannot ship. The walk still hands it over, because
            // leaving it out is the job of the run.
            if (order == u"3"_s)
                row.subItems[OrderRow::Status] = u"卖家已发货"_s;
            rows.push_back(row);
        }
        return rows;
    };
    int walks = 0;
    bool readWhole = false;
    // The first function would read rows into the list. It only notes that it was called, and the
    // test requires that it was not.
    m_list->setRowReader(
        [&readWhole](bool) {
            readWhole = true;
            return OrderListModel::RowBatch();
        },
        {},
        [&](bool shipping, bool) -> OrderListModel::PageWalk {
            // A walk asked for anything but shipping gets an empty function, which means there is
            // none to offer.
            if (!shipping)
                return {};
            ++walks;
            // Each walk gets its own page counter and so begins at the first page. The counter
            // sits behind a shared pointer because the returned function is not mutable and may be
            // copied, and the copies must go on from the same page.
            auto pages = std::make_shared<int>(0);
            return [=] {
                OrderListModel::RowBatch page;
                page.rows = rowsOf(*pages == 0 ? QStringList{u"2"_s, u"3"_s}
                                               : QStringList{u"2b"_s, u"4"_s});
                // The counter goes from 0 to 1 on the first call, which leaves more true, and to 2
                // on the second, which ends the walk.
                page.more = ++*pages < 2;
                // Only the second page fails, and it comes with rows and with more false. The run
                // therefore has to look at failed before it takes the end of the pages for a
                // finished walk.
                page.failed = walkFails && *pages == 2;
                return page;
            };
        });

    const BatchShippingRun::StartResult result = m_run->start();
    if (walkFails) {
        QCOMPARE(result, BatchShippingRun::StartResult::Declined);
        QVERIFY(m_messages.isEmpty()); // the walk told of its failure itself
        return;
    }
    QCOMPARE(result, BatchShippingRun::StartResult::Started);
    // Of the five rows, 1, 2 and 4 ship. Row 3 has been shipped already, and 2b is the second row
    // of order 2, which the question mentions separately.
    QVERIFY(m_messages.at(0).text.startsWith(u"是否开始执行批量发货?  (订单数:3)\r\n"_s));
    QVERIFY(m_messages.at(0).text.contains(u"同一订单的第二行"_s));
    runSteps(false);
    QCOMPARE(m_attempted, attempted);
    // The list still has only the row it began with: the walked rows were shipped without being
    // added to it.
    QCOMPARE(m_list->rowCount(), 1);
    QVERIFY(!readWhole);
    // By the end of the run the pages have been walked more than once, so a walk must be
    // repeatable from its first page.
    QVERIFY(walks >= 2);
    QVERIFY(m_messages.constLast().text.contains(u"已发货: 3"_s));
}

// The row is ticked but already shipped, so a start that got as far as checking rows would untick
// it. The tick that remains shows that the visible panel is looked at before anything else.
void TestBatchShipping::startDoesNothingWhileThePanelShows()
{
    addRow(u"1"_s, u"卖家已发货"_s);
    m_panel->show();

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Busy);
    QCOMPARE(ticks(), QList<bool>{true});
    QVERIFY(m_messages.isEmpty());
}

// A cancel left over from earlier work would end the new run before its first shipment. Start has
// to clear the flag after the seller's yes.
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
    // The caption is taken while the order ships, since the panel is hidden again when the run has
    // ended.
    m_duringShipment = [&] {
        QVERIFY(m_panel->isVisible());
        captions << m_panel->caption();
    };

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    runSteps(false);

    // Virtual goods have neither company nor waybill. The caption keeps both labels and leaves
    // their values empty.
    QCOMPARE(captions,
             (QStringList{u"正在发货中...(订单号:1001)\r\n快递，物流公司:顺丰速运，运单号：W1001"_s,
                          u"正在发货中...(订单号:1002)\r\n虚拟物品，物流公司:，运单号："_s}));
    // One request to place the panel per shipped order, each naming the sold side so that the
    // window knows which list the panel belongs to.
    QCOMPARE(placements.size(), 2);
    QCOMPARE(placements.at(0).at(0).value<Side>(), Side::Sold);
    QVERIFY(!m_panel->isVisible());
    QCOMPARE(m_messages.last().text, u"完成批量发货，请确认.\r\n\r\n已发货: 2"_s);
    QCOMPARE(m_messages.last().icon, MessageBox::Information);
}

// The same five orders under both settings, with order 2 refused.
void TestBatchShipping::fiveOrdersWithTheSecondFailing_data()
{
    QTest::addColumn<bool>("ignoreErrors");
    QTest::addColumn<QStringList>("attempted");
    QTest::addColumn<QList<bool>>("ticks");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QString>("lastMessage");

    const QString paid = u"买家已付款"_s;
    const QString shipped = u"卖家已发货"_s;
    // The failed order loses its tick like the shipped ones, but its status stays paid and the
    // closing message names it: 4 shipped, 1 failed.
    QTest::newRow("ignoring errors ships the other four")
        << true << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}
        << QList<bool>{false, false, false, false, false}
        << QStringList{shipped, paid, shipped, shipped, shipped}
        << u"完成批量发货，请确认.\r\n\r\n已发货: 4\r\n发货失败 (1): 2"_s;
    // Order 1 has shipped and lost its tick. The failed order and those after it keep theirs,
    // which is what lets a later start go on from there.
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
    // The order number is the first part of an attempt: 2|顺丰速运|W2|快递 gives 2.
    for (const QString &each : std::as_const(m_attempted))
        attemptedOrders << each.section(u'|', 0, 0);
    QCOMPARE(attemptedOrders, attempted);
    // The fetched column ticks hides the method of that name, hence the explicit this.
    QCOMPARE(this->ticks(), ticks);
    QCOMPARE(column(OrderRow::Status), statuses);
    QCOMPARE(m_messages.last().text, lastMessage);
    QCOMPARE(m_messages.last().icon, ignoreErrors ? MessageBox::Information : MessageBox::Critical);
    QCOMPARE(m_messages.last().caption, u"提示"_s);
    QVERIFY(!m_panel->isVisible());
}

// The remaining ticks are all the memory a stopped run needs: the second start has no other record
// of where the first one ended.
void TestBatchShipping::restartAfterAFailureResumesWithTheFailedOrder()
{
    for (const QString &order : {u"1"_s, u"2"_s, u"3"_s})
        addRow(order);
    m_failing << u"2"_s;
    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    runSteps(false);

    m_failing.clear(); // the operator logged in again
    // Forgets the attempts of the first run, so the comparison below sees those of the second run
    // alone.
    m_attempted.clear();
    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    // Orders 2 and 3 remain. Order 1 lost its tick when it shipped and is not offered again.
    QCOMPARE(m_messages.last().text, u"是否开始执行批量发货?  (订单数:2)"_s);
    runSteps(false);

    QCOMPARE(m_attempted, (QStringList{u"2|顺丰速运|W2|快递"_s, u"3|顺丰速运|W3|快递"_s}));
    QCOMPARE(column(OrderRow::Status), QStringList(3, u"卖家已发货"_s));
}

// The cancel arrives while order 1 loads, but its shipment still succeeds. That result must be
// written to the row before the run ends, or a later start would offer the shipped order again.
void TestBatchShipping::cancelAfterAShipmentEndsTheRunSilently()
{
    for (const QString &order : {u"1"_s, u"2"_s, u"3"_s})
        addRow(order);
    m_duringShipment = [this] { m_panel->cancel(); };

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    // Counted after the start, so that its question is left out and any message at the end would
    // show.
    const qsizetype messagesBefore = m_messages.size();
    runSteps(false);

    QCOMPARE(m_attempted.size(), 1);
    QCOMPARE(ticks(), (QList<bool>{false, true, true}));
    QCOMPARE(column(OrderRow::Status).first(), u"卖家已发货"_s);
    QCOMPARE(m_messages.size(), messagesBefore);
}

// Unlike the test before, the cancelled shipment itself fails here, so two rules meet: a failure
// has a message, a cancel has none.
void TestBatchShipping::cancelDuringAPageLoad_data()
{
    QTest::addColumn<bool>("ignoreErrors");
    QTest::addColumn<QList<bool>>("ticks");
    QTest::addColumn<bool>("failureShown");

    // The failure is reported as usual and both orders keep their ticks for another try.
    QTest::newRow("without ignoring errors the failure message ends the run")
        << false << QList<bool>{true, true} << true;
    // The failure is passed over and its row unticked, then the cancel ends the run without a
    // closing message.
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
        // The cancel and the failure belong to the same page load; the ship function looks at
        // m_failing only after this hook returns.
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

// The run has to write the outcome to the row it shipped and not to the index where it found it.
// After the sort, index 0 holds order 3.
void TestBatchShipping::sortingDuringAShipmentFollowsTheRow()
{
    for (const QString &order : {u"1"_s, u"2"_s, u"3"_s})
        addRow(order);
    // Sub item n stands in column n + 1 of the model.
    const int orderColumn = OrderRow::OrderId + 1;
    bool sorted = false;
    m_duringShipment = [&] {
        // Sorts during the first shipment only, in descending order, which turns 1, 2, 3 into 3,
        // 2, 1.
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
    // After the sort the run takes the ticked rows from the top of the new order, so 3 ships
    // before 2.
    QCOMPARE(order, (QStringList{u"1"_s, u"3"_s, u"2"_s}));
}

// No row is left to take the outcome of order 1, and order 2 is gone before its turn. The shipment
// still counts in the closing message, because the count does not come from the rows.
void TestBatchShipping::clearingTheListDuringAShipmentIsHarmless()
{
    addRow(u"1"_s);
    addRow(u"2"_s);
    m_duringShipment = [this] { m_list->clear(); };

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    runSteps(false);

    QCOMPARE(m_attempted.size(), 1);
    QCOMPARE(m_messages.last().text, u"完成批量发货，请确认.\r\n\r\n已发货: 1"_s);
}

// A refresh is harder than a sort, since the rows are taken out and new ones put in. The run must
// recognise its order by content.
void TestBatchShipping::refreshDuringAShipmentFindsTheRowAgain()
{
    for (const QString &order : {u"1"_s, u"2"_s, u"3"_s})
        addRow(order);
    // While order 1 ships, the seller deletes order 2: the list is read again without it, and
    // its rows come back in other places.
    relistWhileTheFirstShips([](const std::vector<OrderRow> &rows) {
        std::vector<OrderRow> relisted;
        for (const OrderRow &row : rows) {
            // Inserting at the front reverses the order, so 1, 2, 3 without 2 becomes 3, 1. Index
            // 0, where order 1 was, now holds order 3.
            if (row.subItem(OrderRow::OrderId) != u"2"_s)
                relisted.insert(relisted.begin(), row);
        }
        return relisted;
    });

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    QVERIFY(m_run->step(false));
    QCOMPARE(column(OrderRow::OrderId), (QStringList{u"3"_s, u"1"_s}));
    // Order 1 has its outcome at its new place, while order 3 keeps its tick and ships in the next
    // step.
    QCOMPARE(ticks(), (QList<bool>{true, false}));
    QCOMPARE(column(OrderRow::Status), (QStringList{u"买家已付款"_s, u"卖家已发货"_s}));
    runSteps(false);

    QCOMPARE(m_attempted, (QStringList{u"1|顺丰速运|W1|快递"_s, u"3|顺丰速运|W3|快递"_s}));
    QCOMPARE(m_messages.last().text, u"完成批量发货，请确认.\r\n\r\n已发货: 2"_s);
}

// The row that is shipping disappears, so nothing may take its outcome. Marking index 0 instead
// would untick order 2 and show it as shipped before it is.
void TestBatchShipping::deletingTheShippingRowDuringItsShipmentLeavesTheOthers()
{
    for (const QString &order : {u"1"_s, u"2"_s, u"3"_s})
        addRow(order);
    relistWhileTheFirstShips([](const std::vector<OrderRow> &rows) {
        return std::vector<OrderRow>(rows.begin() + 1, rows.end());
    });

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    QVERIFY(m_run->step(false));
    QCOMPARE(column(OrderRow::OrderId), (QStringList{u"2"_s, u"3"_s}));
    QCOMPARE(ticks(), (QList<bool>{true, true}));
    QCOMPARE(column(OrderRow::Status), (QStringList{u"买家已付款"_s, u"买家已付款"_s}));
    runSteps(false);

    QCOMPARE(m_attempted.size(), 3);
    QCOMPARE(ticks(), (QList<bool>{false, false}));
    // Order 1 is counted although its row no longer exists: three shipments were made.
    QCOMPARE(m_messages.last().text, u"完成批量发货，请确认.\r\n\r\n已发货: 3"_s);
}

// The two rows share order number and Uniqid, so those alone cannot tell which one was shipped.
// They differ in purchase and waybill.
void TestBatchShipping::theCandidateRowShippedTakesTheOutcome()
{
    // One sold record with two candidate purchases; the seller ticked the second one, which the
    // list moves to the top while it ships.
    for (const QString &purchase : {u"P1"_s, u"P2"_s}) {
        OrderRow row;
        row.subItems[OrderRow::Status] = u"买家已付款"_s;
        row.subItems[OrderRow::OrderId] = u"1"_s;
        row.subItems[OrderRow::ShippingMethod] = u"快递"_s;
        row.subItems[OrderRow::Company] = u"顺丰速运"_s;
        row.subItems[OrderRow::Waybill] = u"W"_s + purchase;
        row.subItems[OrderRow::Uniqid] = u"7"_s;
        row.purchaseOrder = purchase;
        // Only the second candidate is ticked, so it starts at index 1 and the sort moves it to
        // index 0.
        row.checked = purchase == u"P2"_s;
        std::vector<OrderRow> rows;
        rows.push_back(row);
        m_list->appendRows(std::move(rows));
    }
    // Descending by waybill puts WP2 above WP1. Sorting again in a later shipment would change
    // nothing, so no flag is needed.
    m_duringShipment = [this] { m_list->sortByColumn(OrderRow::Waybill + 1, false); };

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    runSteps(false);

    QCOMPARE(m_attempted, QStringList{u"1|顺丰速运|WP2|快递"_s});
    QCOMPARE(column(OrderRow::Waybill), (QStringList{u"WP2"_s, u"WP1"_s}));
    QCOMPARE(column(OrderRow::Status), (QStringList{u"卖家已发货"_s, u"买家已付款"_s}));
    // The candidate that was not chosen keeps its paid status and stays unticked; the run must not
    // turn to it afterwards.
    QCOMPARE(ticks(), (QList<bool>{false, false}));
}

// An exception is not an outcome: it leaves step() and reaches the caller. The run counts as ended
// and the row keeps its tick, so the order can be tried again. The panel stays visible, which
// leaves hiding it to the caller.
void TestBatchShipping::errorInAStepLeavesThePanelShown()
{
    addRow(u"1"_s);
    BatchShippingRun::Services throwing = services();
    throwing.ship = [](const ShipmentRow &) -> ShipResult { throw AppError(u"页面错误"_s); };
    // A second run on the same list and panel, since the fixture's run already has its functions.
    // That one is not started in this test.
    BatchShippingRun failing(*m_list, *m_panel, *m_trace, m_prompts, throwing);
    QCOMPARE(failing.start(), BatchShippingRun::StartResult::Started);
    QVERIFY_THROWS_EXCEPTION(AppError, (void)failing.step(false));
    QVERIFY(m_panel->isVisible());
    QVERIFY(!failing.isRunning());
    QCOMPARE(ticks(), QList<bool>{true});
}

// The hook calls back into the run from inside its own step, as an event loop does while a page
// loads. Neither call may ship anything or show a message.
void TestBatchShipping::startIsRefusedWhileARunIsUnderWay()
{
    for (const QString &order : {u"1"_s, u"2"_s, u"3"_s})
        addRow(order);
    QList<BatchShippingRun::StartResult> restarts;
    QList<bool> stepsDuringAStep;
    m_duringShipment = [&] {
        // The window's timer fires while the step waits for its page; then the operator cancels
        // and presses the button again before the page has loaded.
        stepsDuringAStep << m_run->step(false);
        // The cancel hides the panel, so a start that looked only at its visibility would go
        // ahead. The run must also know that its own step has not returned.
        m_panel->cancel();
        restarts << m_run->start();
    };
    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    const qsizetype messagesBefore = m_messages.size();
    QVERIFY(!m_run->step(false)); // the cancelled run ends after its step
    // The inner step returned false without shipping, which the single attempt confirms. Had it
    // shipped, the hook would have been entered again.
    QCOMPARE(stepsDuringAStep, QList<bool>{false});
    QCOMPARE(restarts, QList<BatchShippingRun::StartResult>{BatchShippingRun::StartResult::Busy});
    QCOMPARE(m_attempted.size(), 1);
    QVERIFY(!m_run->isRunning());
    QVERIFY(!m_run->step(false)); // a late timer tick of the ended run ships nothing
    QCOMPARE(m_attempted.size(), 1);
    QCOMPARE(m_messages.size(), messagesBefore);
    // The cancel came while order 1 shipped. Its outcome is still recorded, and the other two keep
    // their ticks.
    QCOMPARE(ticks(), (QList<bool>{false, true, true}));
}

// Being busy is more than being visible: the panel must report busy from the start until the run
// has ended, even while a cancel has hidden it. Other work that asks isBusy() then stays out until
// the last step returns.
void TestBatchShipping::runUnderWayKeepsOtherWorkOut()
{
    addRow(u"1"_s);
    addRow(u"2"_s);
    QList<bool> busyDuringStep;
    m_duringShipment = [&] {
        m_panel->cancel(); // hides the panel while the page still loads
        busyDuringStep << m_panel->isBusy();
    };
    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    QVERIFY(m_panel->isBusy());
    runSteps(true);
    QCOMPARE(busyDuringStep, QList<bool>{true});
    QVERIFY(!m_panel->isBusy());
}

// One order can be shipped once, so of two ticked rows with the same number the upper one ships.
// The lower one loses its tick but keeps its paid status, as its waybill X1 was not posted.
void TestBatchShipping::secondRowOfAnOrderIsSkipped()
{
    addRow(u"1"_s);
    addRow(u"1"_s, u"买家已付款"_s, u"快递"_s, u"X"_s); // another purchase, ticked by hand
    addRow(u"2"_s);

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    // The first count is of orders to ship. The line below counts the ticked rows that will not
    // ship, split by reason, and here only the first reason applies.
    QCOMPARE(m_messages.last().text,
             u"是否开始执行批量发货?  (订单数:2)\r\n\r\n不发货的勾选行: 1 (同一订单的第二行 1, "
             "发货记录中已发货 0, 上次结果未知 0)"_s);
    runSteps(false);

    QCOMPARE(m_attempted, (QStringList{u"1|顺丰速运|W1|快递"_s, u"2|顺丰速运|W2|快递"_s}));
    QCOMPARE(ticks(), (QList<bool>{false, false, false}));
    QCOMPARE(column(OrderRow::Status),
             (QStringList{u"卖家已发货"_s, u"买家已付款"_s, u"卖家已发货"_s}));
    // The skip is also written to the trace, with the order number and the reason.
    QVERIFY(m_trace->lines().contains(u"跳过: 订单 1 本批已处理 (同一订单的第二行)"_s));
    QCOMPARE(m_messages.last().text,
             u"完成批量发货，请确认.\r\n\r\n已发货: 2\r\n同一订单的第二行, 已跳过 (1): 1"_s);
}

// The outcome belongs to order 1; order 2 ships normally after it unless the run stops.
void TestBatchShipping::outcomes_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("ignoreErrors");
    QTest::addColumn<QList<bool>>("ticks");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("lastMessage");

    const QString shipped = u"卖家已发货"_s;
    const QString paid = u"买家已付款"_s;
    // The 1 in this text is order 2. Order 1 does not count as shipped by the batch in any row
    // that uses it.
    const QString finished = u"完成批量发货，请确认.\r\n\r\n已发货: 1"_s;
    // The marketplace no longer waits for this shipment, so the row is shown as shipped although
    // the batch posted nothing, and the order has a line of its own in the closing message.
    QTest::newRow("shipped elsewhere: not a failure, the run goes on")
        << int(ShipOutcome::NotAwaitingShipment) << false << QList<bool>{false, false} << shipped
        << finished + u"\r\n已在别处发货, 未提交 (1): 1"_s;
    QTest::newRow("already in the journal")
        << int(ShipOutcome::AlreadyShipped) << false << QList<bool>{false, false} << shipped
        << finished + u"\r\n发货记录中已发货, 未提交 (1): 1"_s;
    // It may or may not have shipped, so the status stays paid. The tick stays too, and the run
    // stops before order 2.
    QTest::newRow("unknown outcome stops the run like a failure")
        << int(ShipOutcome::Unknown) << false << QList<bool>{true, true} << paid
        << BatchShippingRun::failureText(u"1"_s);
    // With errors ignored the row is unticked and the run goes on. The message tells the seller
    // that the order will not be submitted again.
    QTest::newRow("unknown outcome ignored")
        << int(ShipOutcome::Unknown) << true << QList<bool>{false, false} << paid
        << finished + u"\r\n结果未知, 不会重复提交 (1): 1"_s;
    // A refusal concerns one waybill, not the connection or the login, so the next order is still
    // worth trying. The setting for errors makes no difference, as the next row shows.
    QTest::newRow("a refused waybill fails its order only, errors not ignored")
        << int(ShipOutcome::Refused) << false << QList<bool>{false, false} << paid
        << finished + u"\r\n淘宝拒绝了运单号, 未发货 (1):\r\n订单 1: 运单号 W1 不存在"_s;
    QTest::newRow("a refused waybill, errors ignored")
        << int(ShipOutcome::Refused) << true << QList<bool>{false, false} << paid
        << finished + u"\r\n淘宝拒绝了运单号, 未发货 (1):\r\n订单 1: 运单号 W1 不存在"_s;
}

void TestBatchShipping::outcomes()
{
    QFETCH(int, outcome);
    QFETCH(bool, ignoreErrors);
    QFETCH(QList<bool>, ticks);
    QFETCH(QString, status);
    QFETCH(QString, lastMessage);

    addRow(u"1"_s);
    addRow(u"2"_s);
    m_outcomes.insert(u"1"_s, ShipOutcome(outcome));
    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    runSteps(ignoreErrors);

    QCOMPARE(this->ticks(), ticks);
    QCOMPARE(column(OrderRow::Status).first(), status);
    QCOMPARE(m_messages.last().text, lastMessage);
}

// The journal is reconciled once and then asked about each order, before the seller is. Orders 2
// and 3 therefore count as not shipping: one already shipped, one with an unknown result, none for
// a second row.
void TestBatchShipping::journalVerdictsAreSettledAndCountedBeforeTheStart()
{
    addRow(u"1"_s);
    addRow(u"2"_s);
    addRow(u"3"_s);
    m_verdicts.insert(u"2"_s, JournalVerdict::Shipped);
    m_verdicts.insert(u"3"_s, JournalVerdict::Unknown);

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    QCOMPARE(m_reconciliations, 1);
    QCOMPARE(m_messages.last().text,
             u"是否开始执行批量发货?  (订单数:1)\r\n\r\n不发货的勾选行: 2 (同一订单的第二行 0, "
             "发货记录中已发货 1, 上次结果未知 1)"_s);
}

// Stands at file scope because the macro specializes a template, and before the first data column
// of this type.
Q_DECLARE_METATYPE(ShipmentHold)

void TestBatchShipping::handTickedHeldRowIsNamedInTheConfirmation_data()
{
    // The reasons as the refresh's gates write them.
    QTest::addColumn<ShipmentHold>("hold");
    QTest::addColumn<QString>("note");
    // What the confirmation says after its question; empty for the line of the held rows with
    // the row's own reason.
    QTest::addColumn<QString>("details");

    QTest::newRow("several purchases")
        << ShipmentHold::SeveralPurchases << u"多个采购订单"_s << QString();
    QTest::newRow("smart match of high confidence")
        << ShipmentHold::UncertainMatch << u"智能匹配: 匹配度高"_s << QString();
    QTest::newRow("smart match with two candidates")
        << ShipmentHold::UncertainMatch << u"智能匹配: 卖出订单有 2 个候选采购订单"_s << QString();
    QTest::newRow("waybill repeated")
        << ShipmentHold::WaybillRepeated << u"运单号重复: 订单 7"_s << QString();
    QTest::newRow("waybill shipped before")
        << ShipmentHold::WaybillShippedBefore << u"运单号已用于订单 7"_s << QString();
    QTest::newRow("refused by the marketplace")
        << ShipmentHold::WaybillRefused << u"淘宝拒绝了运单号: 运单号不存在"_s << QString();
    QTest::newRow("purchase refunded")
        << ShipmentHold::PurchaseRefunded << u"采购单已退款或关闭"_s << QString();
    QTest::newRow("track unread") << ShipmentHold::TrackUnread << u"物流未读取"_s << QString();
    QTest::newRow("no pickup yet") << ShipmentHold::PickupMissing << u"尚未揽收"_s << QString();
    // This hold and the next have a line of their own, which gives the reason once and then the
    // order numbers, so the general list of held rows is not expected for them.
    QTest::newRow("waybill does not fit its courier")
        << ShipmentHold::WaybillMismatch << u"运单号与快递公司不符"_s
        << u"运单号与快递公司不符, 手动勾选后照样发货: 订单 2"_s;
    QTest::newRow("buyer refund") << ShipmentHold::BuyerRefund << u"买家申请退款"_s
                                  << u"买家申请退款, 手动勾选: 订单 2"_s;
}

// A row that is held and still ticked means that the seller ticked it by hand. It ships, but the
// question has to name it with its reason, and the plan keeps that reason after 手动勾选.
void TestBatchShipping::handTickedHeldRowIsNamedInTheConfirmation()
{
    QFETCH(ShipmentHold, hold);
    QFETCH(QString, note);
    QFETCH(QString, details);
    // Builds the general line for the rows that left details empty. With the note 多个采购订单 it ends
    // in 订单 2: 多个采购订单.
    if (details.isEmpty())
        details = u"手动勾选的待确认订单, 将照样发货 (1):\r\n订单 2: "_s + note;
    addRow(u"1"_s);
    addRow(u"2"_s);
    // Index 1 is order 2. Setting the hold leaves the tick in place, so the row still counts among
    // the two orders.
    m_list->setHold(1, hold, note);

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    QCOMPARE(m_messages.first().text, u"是否开始执行批量发货?  (订单数:2)\r\n\r\n"_s + details);
    QCOMPARE(m_run->plan().at(1).note, u"手动勾选: "_s + note);
}

// Two held rows with different reasons around one without a hold. The message lists 1 and 3 in
// list order, each with its own note, and leaves order 2 out, though it counts among the three
// orders.
void TestBatchShipping::eachHandTickedRowHasItsOwnReason()
{
    addRow(u"1"_s);
    addRow(u"2"_s);
    addRow(u"3"_s);
    m_list->setHold(0, ShipmentHold::SeveralPurchases, u"多个采购订单"_s);
    m_list->setHold(2, ShipmentHold::UncertainMatch, u"智能匹配: 匹配度高"_s);

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    QCOMPARE(m_messages.first().text,
             u"是否开始执行批量发货?  (订单数:3)\r\n\r\n手动勾选的待确认订单, 将照样发货 (2):"
             "\r\n订单 1: 多个采购订单\r\n订单 3: 智能匹配: 匹配度高"_s);
}

// A hold asks the seller to check a row before shipping, so it has no purpose once the order has
// shipped, whoever shipped it.
void TestBatchShipping::shippedRowLosesItsHold_data()
{
    QTest::addColumn<ShipOutcome>("outcome");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("stillHeld");
    QTest::newRow("confirmed") << ShipOutcome::Confirmed << u"卖家已发货"_s << false;
    QTest::newRow("shipped elsewhere")
        << ShipOutcome::NotAwaitingShipment << u"卖家已发货"_s << false;
    // Another program has taken the order, but its result is not known here. The row stays paid
    // and keeps its hold.
    QTest::newRow("another program ships it")
        << ShipOutcome::ClaimedElsewhere << u"买家已付款"_s << true;
}

void TestBatchShipping::shippedRowLosesItsHold()
{
    QFETCH(ShipOutcome, outcome);
    QFETCH(QString, status);
    QFETCH(bool, stillHeld);
    addRow(u"1"_s);
    m_list->setHold(0, ShipmentHold::UncertainMatch, u"智能匹配: 匹配度高"_s);
    // A plain model index does not follow a row that moves. It can be used again after the run
    // because this test neither sorts nor relists.
    const QModelIndex waybill = m_list->index(0, OrderRow::Waybill + 1);
    // Checked before the run as well, so that the later comparison shows a change and not a
    // tooltip that was missing from the beginning.
    QCOMPARE(waybill.data(Qt::ToolTipRole).toString(),
             PlainToolTip(u"智能匹配: 匹配度高, 请核对后手动勾选"_s));
    m_outcomes.insert(u"1"_s, outcome);

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    runSteps(false);

    QCOMPARE(column(OrderRow::Status), QStringList{status});
    QCOMPARE(m_list->row(0).isHeld(), stillHeld);
    // A shipped row's tooltip shows its cell, and asks nothing more of the seller.
    QCOMPARE(waybill.data(Qt::ToolTipRole).toString(),
             stillHeld ? PlainToolTip(u"智能匹配: 匹配度高, 请核对后手动勾选"_s)
                       : PlainToolTip(u"W1"_s));
}

// The question is whether waybill W1, already used for the order in shippedOn, may be posted for
// order 1. Both moments matter: known before the start, or learned while the batch is under way.
void TestBatchShipping::waybillShippedOnAnotherOrderIsNotPosted_data()
{
    QTest::addColumn<ShipmentHold>("hold"); // order 1's row, ticked by hand when held
    QTest::addColumn<QString>("shippedOn");
    QTest::addColumn<bool>("beforeTheStart"); // else while order 2 ships
    QTest::addColumn<bool>("posted");
    QTest::addColumn<QString>("rowWaybill"); // order 1's waybill as the list shows it, before "1"

    QTest::newRow("shipped on another order before the start")
        << ShipmentHold::None << u"9"_s << true << false << u"W"_s;
    QTest::newRow("shipped on another order by another program during the batch")
        << ShipmentHold::None << u"9"_s << false << false << u"W"_s;
    // The waybill was used for this same order, so it is no conflict and is posted.
    QTest::newRow("shipped on the order itself")
        << ShipmentHold::None << u"1"_s << true << true << u"W"_s;
    // The hold told the seller of exactly this conflict, so ticking the row by hand accepts it and
    // the waybill is posted.
    QTest::newRow("ticked by hand, held as shipped before")
        << ShipmentHold::WaybillShippedBefore << u"9"_s << true << true << u"W"_s;
    // Here the hold gave another reason. The tick accepts that reason only, so the used waybill
    // still stops the row.
    QTest::newRow("ticked by hand, held for its purchases")
        << ShipmentHold::SeveralPurchases << u"9"_s << true << false << u"W"_s;
    // With the order number added the cell reads w-1, which has the normal form W1 and so matches
    // the journal. The next row does the same with a blank and a full-width letter.
    QTest::newRow("shipped on another order, typed another way here")
        << ShipmentHold::None << u"9"_s << true << false << u"w-"_s;
    QTest::newRow("shipped during the batch, typed another way here")
        << ShipmentHold::None << u"9"_s << false << false << u" ｗ"_s;
}

void TestBatchShipping::waybillShippedOnAnotherOrderIsNotPosted()
{
    QFETCH(ShipmentHold, hold);
    QFETCH(QString, shippedOn);
    QFETCH(bool, beforeTheStart);
    QFETCH(bool, posted);
    QFETCH(QString, rowWaybill);

    // Order 2 stands first, so that its shipment can change the journal before the turn of order
    // 1.
    addRow(u"2"_s);
    addRow(u"1"_s, u"买家已付款"_s, u"快递"_s, rowWaybill);
    // Changes copies of the rows and puts them back, which keeps the tick of order 1 next to its
    // new hold. The clear is needed because appending would otherwise leave four rows.
    std::vector<OrderRow> rows = m_list->rows();
    rows[1].hold = hold;
    rows[1].holdNote = u"待确认"_s;
    m_list->clear();
    m_list->appendRows(std::move(rows));
    if (beforeTheStart)
        m_journalWaybills.insert(u"W1"_s, {shippedOn});
    else
        m_duringShipment = [this, shippedOn] { m_journalWaybills.insert(u"W1"_s, {shippedOn}); };

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    // The plan can only know what the journal held at the start. A waybill used during the batch
    // is not marked there and has to be found when its row comes up.
    const bool plannedAsShipped = beforeTheStart && !posted;
    QCOMPARE(m_run->plan().at(1).flag == PlannedShipment::Flag::WaybillShipped, plannedAsShipped);
    QCOMPARE(m_messages.last().text.contains(u"运单号已用于其他订单的勾选行: 1, 不发货"_s),
             plannedAsShipped);
    runSteps(false);

    QStringList expected{u"2|顺丰速运|W2|快递"_s};
    if (posted)
        expected.append(u"1|顺丰速运|W1|快递"_s);
    QCOMPARE(m_attempted, expected);
    // Posted or not, the row loses its tick; the status tells the two cases apart.
    QCOMPARE(ticks(), (QList<bool>{false, false}));
    QCOMPARE(column(OrderRow::Status).at(1), posted ? u"卖家已发货"_s : u"买家已付款"_s);
    if (!posted) {
        // The trace names the order that used the waybill first, while the closing message names
        // only the order left out.
        QVERIFY(m_trace->lines().contains(u"跳过: 订单 1: 运单号已用于订单 9, 不发货"_s));
        QCOMPARE(
            m_messages.last().text,
            u"完成批量发货，请确认.\r\n\r\n已发货: 1\r\n运单号已用于其他订单, 未提交 (1): 1"_s);
    }
}

// A mismatch between waybill and courier does not stop a row ticked by hand. What goes out is the
// normal form of the waybill, and the plan must already show the same text.
void TestBatchShipping::handTickedMismatchedWaybillShipsNormalized()
{
    addRow(u"1"_s);
    // With the order number added the cell reads yt-1234 5678 9012 2 after a leading blank.
    // Without blanks and hyphen, and in capitals, that is YT1234567890122.
    addRow(u"2"_s, u"买家已付款"_s, u"快递"_s, u" yt-1234 5678 9012 "_s);
    addRow(u"3"_s);
    // The indexes 1 and 2 are orders 2 and 3, which the question joins in one line as 订单 2、3.
    for (const int row : {1, 2})
        m_list->setHold(row, ShipmentHold::WaybillMismatch, u"运单号与快递公司不符"_s);

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    QCOMPARE(m_messages.last().text,
             u"是否开始执行批量发货?  (订单数:3)\r\n\r\n运单号与快递公司不符, 手动勾选后照样发货: "
             "订单 2、3"_s);
    const PlannedShipment planned = m_run->plan().at(1);
    QCOMPARE(planned.flag, PlannedShipment::Flag::MismatchByHand);
    QCOMPARE(planned.note, u"手动勾选: 运单号与快递公司不符"_s);
    QCOMPARE(planned.waybill, u"YT1234567890122"_s);
    runSteps(false);
    QCOMPARE(m_attempted.at(1), u"2|顺丰速运|YT1234567890122|快递"_s);
}

// Rows go through the shipment gate as after a refresh, and the seller ticks nothing by hand, so
// whatever the gate holds must not ship.
void TestBatchShipping::gatedRowsShipNothingUnchosen_data()
{
    // Sold rows as a refresh under an association makes them: order number and waybill per row.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("storedWaybillOwners"); // "waybill=order"
    QTest::addColumn<QStringList>("shipped"); // what the batch posts, in order, in its normal form

    // Nothing tells which purchase belongs to order 1, so both its rows are held and only order 2
    // ships.
    QTest::newRow("one sold order with two purchases")
        << QStringList{u"1=SF-A"_s, u"1=SF-B"_s, u"2=SF-C"_s} << QStringList{}
        << QStringList{u"2|SFC"_s};
    // Both rows say the same, so there is nothing to choose between. The order ships, and only
    // once.
    QTest::newRow("the same purchase read twice")
        << QStringList{u"1=SF-A"_s, u"1=SF-A"_s, u"2=SF-C"_s} << QStringList{}
        << QStringList{u"1|SFA"_s, u"2|SFC"_s};
    QTest::newRow("a waybill shipped on another order already")
        << QStringList{u"1=SF-A"_s, u"2=SF-C"_s} << QStringList{u"SF-A=9"_s}
        << QStringList{u"2|SFC"_s};
    // One waybill cannot be right for both orders, and the gate does not guess: both are held and
    // only order 3 ships.
    QTest::newRow("one waybill for two orders of the batch")
        << QStringList{u"1=SF-A"_s, u"2=SF-A"_s, u"3=SF-C"_s} << QStringList{}
        << QStringList{u"3|SFC"_s};
}

void TestBatchShipping::gatedRowsShipNothingUnchosen()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, storedWaybillOwners);
    QFETCH(QStringList, shipped);

    std::vector<OrderRow> refreshed;
    for (const QString &each : std::as_const(rows)) {
        OrderRow row;
        row.subItems[OrderRow::Status] = u"买家已付款"_s;
        row.subItems[OrderRow::OrderId] = each.section(u'=', 0, 0);
        row.subItems[OrderRow::ShippingMethod] = u"快递"_s;
        row.subItems[OrderRow::Waybill] = each.section(u'=', 1);
        // The rows enter the gate ticked wherever they could ship. The gate has to take the tick
        // from those it holds, since a held row with a tick counts as chosen by hand and would be
        // posted.
        row.checked = IsShippableRow(row);
        refreshed.push_back(row);
    }
    WaybillOwners owners; // keyed by the normal form, as the refresh reads them
    // SF-A=9 becomes the key SFA with owner 9. Under the key SF-A the owner would not be found by
    // the normal form.
    for (const QString &each : std::as_const(storedWaybillOwners))
        owners.insert(NormalizeWaybill(each.section(u'=', 0, 0)), each.section(u'=', 1));
    ApplyShipmentGate(refreshed, owners);
    m_list->appendRows(std::move(refreshed));

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    runSteps(false);
    QStringList posted;
    // Keeps the first and third parts of an attempt, as in 1|SFA. These rows have no company, but
    // its empty place still counts, so the waybill remains the third part.
    for (const QString &each : std::as_const(m_attempted))
        posted << each.section(u'|', 0, 0) + u'|' + each.section(u'|', 2, 2);
    QCOMPARE(posted, shipped);
}

// Open in the question means showing the plan, not agreeing to it. The run hands the plan to the
// preview and asks again, and starts only on the Yes that follows.
void TestBatchShipping::previewShowsThePlanThenAsksAgain()
{
    addRow(u"1"_s);
    addRow(u"2"_s, u"买家已付款"_s, u"虚拟物品"_s, u""_s);
    QList<MessageBox::Button> answers{MessageBox::Open, MessageBox::Yes};
    m_prompts.setAnswerer([&](const MessageRequest &request) {
        m_messages.append(request);
        // The list holds exactly the two expected answers; a third request would find it empty.
        return answers.takeFirst();
    });

    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    QCOMPARE(m_messages.size(), 2);
    QVERIFY(m_messages.first().buttons.testFlag(MessageBox::Open));
    QCOMPARE(m_previews.size(), 1);
    const QList<PlannedShipment> &plan = m_previews.first();
    QCOMPARE(plan.size(), 2);
    // The plan follows the list and describes each order as it will go out, with the kind of
    // shipment taken from services.kindOf.
    QCOMPARE(plan.at(0).orderNumber, u"1"_s);
    QCOMPARE(plan.at(0).kind, u"自己联系物流"_s);
    QCOMPARE(plan.at(0).waybill, u"W1"_s);
    QCOMPARE(plan.at(1).kind, u"无需物流"_s);
    // The virtual goods row has an empty waybill and still counts as shipping.
    QVERIFY(plan.at(1).ships());
}

// Takes one run object through four starts and checks that outcome() describes the latest each
// time. Its notice repeats what the seller saw: a warning, an error, an information, and nothing
// for a cancelled run.
void TestBatchShipping::outcomeIsWhatTheSellerWasToldAtTheEnd()
{
    // The list is still empty, so the run ends before it begins, and the outcome holds the warning
    // that was shown.
    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::NothingTicked);
    QCOMPARE(m_run->outcome().ending, RunOutcome::Ending::NotStarted);
    QCOMPARE(m_run->outcome().notice.kind, Notice::Kind::Warning);
    QCOMPARE(m_run->outcome().notice.text, BatchShippingRun::nothingTickedText());

    for (const QString &order : {u"1"_s, u"2"_s, u"3"_s})
        addRow(order);
    m_failing << u"2"_s;
    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    runSteps(false);
    QCOMPARE(m_run->outcome().ending, RunOutcome::Ending::Failed);
    QCOMPARE(m_run->outcome().notice.kind, Notice::Kind::Error);
    QCOMPARE(m_run->outcome().notice.text, m_messages.last().text);
    QVERIFY(m_run->outcome().notice.text.startsWith(BatchShippingRun::failureText(u"2"_s)));

    m_failing.clear();
    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    runSteps(false);
    QVERIFY(m_run->outcome().done());
    QCOMPARE(m_run->outcome().notice.kind, Notice::Kind::Information);
    // The third start ships orders 2 and 3. Order 1 shipped in the run before and is not counted
    // again.
    QCOMPARE(m_run->outcome().notice.text, u"完成批量发货，请确认.\r\n\r\n已发货: 2"_s);

    addRow(u"4"_s);
    QCOMPARE(m_run->start(), BatchShippingRun::StartResult::Started);
    const qsizetype told = m_messages.size();
    // This cancel comes after the start but before the first step, so the step ends the run
    // without shipping order 4 or showing a message.
    m_panel->cancel();
    QVERIFY(!m_run->step(false));
    QCOMPARE(m_run->outcome().ending, RunOutcome::Ending::Cancelled);
    QVERIFY(m_run->outcome().notice.isEmpty());
    QCOMPARE(m_messages.size(), told);
}

// Fixes the complete wording, because other tests compare messages with failureText() itself and
// would not notice a change in it.
void TestBatchShipping::texts()
{
    QCOMPARE(BatchShippingRun::failureText(u"281938475610"_s),
             u"发货失败.订单号:281938475610\r\n\r\n原因可能如下:"
             "\r\n1.该订单非买家已付款，等待卖家发货状态。"
             "\r\n2.网络不稳定造成，请检查一下网络是否正常。"
             "\r\n3.内置浏览器无法正常打开淘宝的发货页面,请检查网络或代理设置。"
             "\r\n4.登录时间过长，淘宝会话超时,请重新登录。"_s);
    // The arguments are order number, method, company and waybill. Method and company stand next
    // to each other with the same type, so swapping them would show only in the text.
    QCOMPARE(BatchShippingRun::progressText(u"9"_s, u"快递"_s, u"EMS"_s, u"E1"_s),
             u"正在发货中...(订单号:9)\r\n快递，物流公司:EMS，运单号：E1"_s);
}

QTEST_MAIN(TestBatchShipping)
#include "tst_batchshipping.moc"
