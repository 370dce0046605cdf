/*
 * Drives DayRun through whole days with no browser, server or window. ScriptedSteps plays the
 * window: the run calls its steps, and the steps call back into the run, which is both the Prompts
 * they ask and the receiver of each post's result. Questions the run passes on reach
 * RecordedPrompts, the time comes from a ManualClock and tray texts collect in m_notices. init()
 * builds all this anew, a test changes the script, accounts or settings, and runDay() starts the
 * run; the checks then read the calls, the posted orders and the report. The last tests take
 * DaySchedule and DaySettings on their own.
 */
#include "app/dayrun.h"
#include "app/daysettings.h"
#include "base/clock.h"
#include "shipping/consignpage.h"
#include "store/storequery.h"
#include "support/recordedprompts.h"
#include "support/teststore.h"
#include "views/orderlistmodel.h"

#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {
// The run's clock stands at this moment and the deal times count back from it, so ages and
// deadlines come out the same on whatever day the tests run.
const QDateTime now(QDate(2024, 6, 3), QTime(10, 0));

// A sold row as a refresh leaves it: ticked when it can ship and is not held.
OrderRow soldRow(const QString &order, const QString &waybill, int hoursAgo = 1,
                 const QString &amount = u"30.00"_s, ShipmentHold hold = ShipmentHold::None)
{
    // The order number fills both OrderId and Uniqid, so two rows made with the same number are
    // two rows of one order; the held orders' question below relies on that.
    OrderRow row;
    row.caption = u"0"_s;
    row.subItems[OrderRow::Status] = u"买家已付款"_s;
    row.subItems[OrderRow::OrderId] = order;
    row.subItems[OrderRow::Uniqid] = order;
    // Counted back from `now` in seconds: hoursAgo 40 gives 2024-06-01 18:00:00.
    row.subItems[OrderRow::DealTime] =
        now.addSecs(-3600 * hoursAgo).toString(u"yyyy-MM-dd HH:mm:ss"_s);
    row.subItems[OrderRow::Amount] = amount;
    row.subItems[OrderRow::ShippingMethod] = u"快递"_s;
    // An empty waybill makes a row without a matched purchase: company, waybill and purchase order
    // all stay unset. With a waybill, order 1001 gets the purchase order P1001.
    if (!waybill.isEmpty()) {
        row.subItems[OrderRow::Company] = u"顺丰速运"_s;
        row.subItems[OrderRow::Waybill] = waybill;
        row.purchaseOrder = u"P"_s + order;
    }
    row.hold = hold;
    if (hold != ShipmentHold::None)
        row.holdNote = DayRun::holdReason(hold);
    // Worked out last, because IsShippableRow judges the cells filled above. A test that changes a
    // cell afterwards has to set the tick itself, as the virtual goods test does.
    row.checked = IsShippableRow(row) && !row.isHeld();
    return row;
}

// The window's steps as a script: each sell account's list after its refresh, what each login
// and download ends with, and how each post ends. The batch asks its question through the run's
// prompts as the real one does, then posts the ticked rows one by one.
class ScriptedSteps final : public DaySteps
{
public:
    // The hashes are scripts that a test fills before the run. An entry that is missing means the
    // step goes well, so a test writes down just what goes wrong.
    QHash<QString, LoginResult> logins; // by account name; signed in when missing
    // By account name, buy and sell accounts alike. An account without an entry finishes its
    // download and tells so through the run's prompts.
    QHash<QString, RunOutcome> downloads;
    QHash<QString, std::vector<OrderRow>> soldLists; // by sell account name
    QHash<QString, ShipResult> posts;                // by order number; confirmed when missing
    // Called before the download's ending is looked up, so a test can cancel the run or start it
    // again while a step is still in progress.
    std::function<void()> duringDownload;            // runs inside each download
    Prompts *batchPrompts = nullptr;                 // the run, as the batch's prompts
    // Gets each post's result. It is the same object as batchPrompts, and init() sets both after
    // the run exists, since the run is built over these steps.
    DayRun *run = nullptr;

    // The step names in the order the run called them, with "preview" added for each preview the
    // batch was asked for. The tests compare slices of this list to prove what came after what.
    QStringList calls;
    QStringList postedOrders;
    // Set by stopShipping() and not cleared again here; a fresh ScriptedSteps for each test starts
    // it at false.
    bool stopRequested = false;
    OrderListModel list{Side::Sold};

    // The ticked rows as they are now: the batch below reports on them while it goes.
    std::vector<ShipmentRow> tickedRows()
    {
        // A copy, so the batch can report on rows in the list while it loops over this vector,
        // without the loop following a list that changes under it.
        std::vector<ShipmentRow> rows;
        static_cast<void>(
            list.forEachTickedRow([&rows](const ShipmentRow &row) { rows.push_back(row); }));
        return rows;
    }

    LoginResult logIn(const DayAccount &account) override
    {
        calls << u"login "_s + account.name;
        // Remembered because download() and refresh() are told a side and no account: their
        // scripts are looked up under the account that logged in last.
        m_current = account.name;
        return logins.value(account.name, {LoginEnd::SignedIn, {}});
    }
    void logOut(Side side) override
    {
        calls << (side == Side::Bought ? u"logout bought"_s : u"logout sold"_s);
    }
    RunOutcome download(Side side) override
    {
        calls << (side == Side::Bought ? u"download bought"_s : u"download sold"_s);
        // The download's own confirmation goes to the run's prompts, which answer it.
        if (batchPrompts->ask({u"是否开始下载?"_s}) != Prompts::Answer::Yes)
            return {RunOutcome::Ending::NotStarted, {}};
        // Runs after the confirmation was answered and before the result is chosen, which is the
        // moment a real download would be under way.
        if (duringDownload)
            duringDownload();
        if (downloads.contains(m_current))
            return downloads.value(m_current);
        batchPrompts->tell(Notice::information(u"下载完成"_s));
        return {RunOutcome::Ending::Done, Notice::information(u"下载完成"_s)};
    }
    RunOutcome refresh(Side side) override
    {
        calls << (side == Side::Bought ? u"refresh bought"_s : u"refresh sold"_s);
        // Just the sold side has a list here; a refresh of the bought side is recorded and changes
        // nothing. The old rows go first, so one sell account's orders cannot be shipped under the
        // next.
        if (side == Side::Sold) {
            list.clear();
            list.appendRows(soldLists.value(m_current));
        }
        return {RunOutcome::Ending::Done, {}};
    }
    OrderListModel &soldList() override { return list; }
    RunOutcome shipTicked() override
    {
        calls << u"ship"_s;
        // Asks until the answer is something other than a preview. Yes leaves the loop and posts,
        // while No ends the batch as not started, with no order posted.
        for (;;) {
            // This goes to the run, which decides whether the seller sees a question and with what
            // text. The second value offers the preview.
            const Prompts::Answer answer = batchPrompts->ask({u"是否开始执行批量发货?"_s, true});
            if (answer == Prompts::Answer::Preview) {
                calls << u"preview"_s;
                continue;
            }
            if (answer != Prompts::Answer::Yes)
                return {RunOutcome::Ending::NotStarted, {}};
            break;
        }
        for (const ShipmentRow &row : tickedRows()) {
            const ShipResult result = posts.value(row.orderNumber, {ShipOutcome::Confirmed, {}});
            postedOrders << row.orderNumber;
            // The run hears of the post before the list does and before the checks below. It may
            // call stopShipping() from here, and the stop then takes effect after this very order.
            run->posted(row, result);
            list.report(row, result.shipped() ? RowShipment::Shipped : RowShipment::LeftOut);
            // Looked at before the stop request: a session that ended makes the batch fail, even
            // when the run asked for a stop on the same post.
            if (result.sessionEnded)
                return {RunOutcome::Ending::Failed, Notice::error(u"会话已结束"_s)};
            // Checked between posts, never in the middle of one, so an order that was posted
            // always has its result passed on first.
            if (stopRequested)
                return {RunOutcome::Ending::Cancelled, {}};
        }
        return {RunOutcome::Ending::Done, Notice::information(u"完成批量发货"_s)};
    }
    QList<PlannedShipment> plannedShipments() override
    {
        // Built from the ticks as they are at the time of the call, so the plan covers the same
        // rows that shipTicked() would post at that moment.
        QList<PlannedShipment> plan;
        for (const ShipmentRow &row : tickedRows())
            plan.append({row.orderNumber, {}, {}, {}, row.company, row.waybill});
        return plan;
    }
    void stopShipping() override { stopRequested = true; }
    void showCaption(const QString &) override {}

private:
    QString m_current;
};
} // namespace

// The day's run over scripted steps: the order of the steps, the question per sell account, the
// stops, the caps of a timed run, the failed posts it lets pass and its report.
class TestDayRun : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void wholeDayInOrder();
    void questionNamesTheHeldOrdersByReason();
    void noSkipsOnlyThatAccount();
    void previewAsksAgain();
    void handTicksAreTakenBack();
    void virtualGoodsSayHowTheyShipped();
    void loginThatStopsLeavesTheAccount();
    void sellDownloadNotDoneShipsNothing();
    void timedRunAsksNothingAndKeepsItsCaps_data();
    void timedRunAsksNothingAndKeepsItsCaps();
    void tooManyFailedPostsEndTheRun();
    void sessionEndedStopsOnlyThatAccount();
    void cancelDuringADownloadEndsTheRun();
    void secondStartDoesNothing();
    void ordersNearTheirDeadlineAreNamed();
    void otherQuestionsAreAnsweredNo();

    void scheduleFindsTheStartsBetweenTwoLooks();
    void scheduleSaysWhatWasMissedAndRunsNothingLate();
    void timesAreReadAsTheSellerTypesThem_data();
    void timesAreReadAsTheSellerTypesThem();
    void settingsKeepTheirDefaultsUntilWritten_data();
    void settingsKeepTheirDefaultsUntilWritten();

private:
    [[nodiscard]] QStringList lines(const QString &step = {}) const;
    RunOutcome runDay(DayRun::Start start = DayRun::Start::ByHand);

    // The run is declared after the steps, the seller and the clock it was built with. Members are
    // destroyed in reverse order, so it goes before them.
    std::unique_ptr<ScriptedSteps> m_steps;
    std::unique_ptr<RecordedPrompts> m_seller;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<DayRun> m_run;
    QList<std::pair<QString, QString>> m_notices;
    std::vector<DayAccount> m_accounts;
    DaySettings m_settings;
};

void TestDayRun::init()
{
    // Qt Test calls this before each test function and each data row, so no calls, ticks or
    // notices carry over. The steps, prompts and clock come first because the run's constructor
    // needs them.
    m_steps = std::make_unique<ScriptedSteps>();
    // The seller says yes to everything unless a test sets another answerer.
    m_seller =
        std::make_unique<RecordedPrompts>([](const MessageRequest &) { return MessageBox::Yes; });
    m_clock = std::make_unique<ManualClock>(now);
    m_notices.clear();
    m_run = std::make_unique<DayRun>(*m_steps, *m_seller, *m_clock,
                                     [this](const QString &title, const QString &text) {
                                         m_notices.append({title, text});
                                     });
    // Closes the circle: the steps ask and report to the run that drives them. Both pointers must
    // be set before runDay(), as download() and shipTicked() use them unchecked.
    m_steps->batchPrompts = m_run.get();
    m_steps->run = m_run.get();
    // Two accounts on each side, so a test can stop one and see whether its neighbour still goes
    // on.
    m_accounts = {{Side::Bought, u"buyer01"_s, {}},
                  {Side::Bought, u"buyer02"_s, {}},
                  {Side::Sold, u"seller01"_s, {}},
                  {Side::Sold, u"seller02"_s, {}}};
    m_settings = DaySettings();
    m_steps->soldLists[u"seller01"_s] = {soldRow(u"1001"_s, u"SF1001"_s),
                                         soldRow(u"1002"_s, u"SF1002"_s)};
    m_steps->soldLists[u"seller02"_s] = {soldRow(u"2001"_s, u"SF2001"_s)};
}

RunOutcome TestDayRun::runDay(DayRun::Start start)
{
    return m_run->run(start, m_accounts, m_settings);
}

QStringList TestDayRun::lines(const QString &step) const
{
    // Joins account, step, result, order and note with bars, as in "卖号 seller01|发货|已发货|1001|",
    // where the last part is an empty note. An empty step takes the lines of all steps.
    QStringList texts;
    for (const DayReportLine &line : m_run->report()) {
        if (step.isEmpty() || line.step == step)
            texts << QStringList{line.account, line.step, line.result, line.order, line.note}.join(
                u'|');
    }
    return texts;
}

void TestDayRun::wholeDayInOrder()
{
    const RunOutcome outcome = runDay();
    // Both buy accounts come before the sell accounts, and the bought list is refreshed once,
    // after the last of them. Each sell account refreshes between its download and its batch, so
    // it ships from its own new list.
    QCOMPARE(m_steps->calls,
             (QStringList{u"login buyer01"_s, u"download bought"_s, u"logout bought"_s,
                          u"login buyer02"_s, u"download bought"_s, u"logout bought"_s,
                          u"refresh bought"_s, u"login seller01"_s, u"download sold"_s,
                          u"refresh sold"_s, u"ship"_s, u"logout sold"_s, u"login seller02"_s,
                          u"download sold"_s, u"refresh sold"_s, u"ship"_s, u"logout sold"_s}));
    QCOMPARE(m_steps->postedOrders, (QStringList{u"1001"_s, u"1002"_s, u"2001"_s}));
    QCOMPARE(outcome.ending, RunOutcome::Ending::Done);
    QCOMPARE(outcome.notice.text, u"一键发货完成: 已发货 3 单, 待核对 0 单, 发货失败 0 单"_s);
    // Each shipped order with its company and waybill, the downloads' words in their lines.
    QCOMPARE(lines(u"发货"_s), (QStringList{u"卖号 seller01|发货|已发货|1001|"_s,
                                            u"卖号 seller01|发货|已发货|1002|"_s,
                                            u"卖号 seller02|发货|已发货|2001|"_s}));
    // The comparison above has already returned from the test if there were no such lines, so
    // `first` points at a line when it is read.
    const auto first =
        std::find_if(m_run->report().cbegin(), m_run->report().cend(),
                     [](const DayReportLine &line) { return line.step == u"发货"_s; });
    QCOMPARE(first->company, u"顺丰速运"_s);
    QCOMPARE(first->waybill, u"SF1001"_s);
    QCOMPARE(lines(u"下载已买到的宝贝"_s).first(),
             u"买号 buyer01|下载已买到的宝贝|完成||下载完成"_s);
    // Lines about a single order are left out of this check; the others must carry a duration that
    // is not negative.
    QVERIFY(std::all_of(
        m_run->report().cbegin(), m_run->report().cend(), [](const DayReportLine &line) {
            return line.step == u"发货"_s || line.step == u"核对"_s || line.milliseconds >= 0;
        }));
    // By hand: one question per sell account, nothing in the tray.
    QCOMPARE(m_seller->shown.size(), 2);
    QVERIFY(m_notices.isEmpty());
    QVERIFY(!m_run->isRunning());
}

void TestDayRun::questionNamesTheHeldOrdersByReason()
{
    // Six rows but five orders: 1005 has two rows and counts once. That gives one to ship and four
    // held: two for the mismatch, one not picked up and one with several purchases.
    m_steps->soldLists[u"seller01"_s] = {
        soldRow(u"1001"_s, u"SF1001"_s),
        soldRow(u"1002"_s, u"SF1002"_s, 1, u"30.00"_s, ShipmentHold::WaybillMismatch),
        soldRow(u"1003"_s, u"SF1003"_s, 1, u"30.00"_s, ShipmentHold::WaybillMismatch),
        soldRow(u"1004"_s, u"SF1004"_s, 1, u"30.00"_s, ShipmentHold::PickupMissing),
        soldRow(u"1005"_s, u"SF1005"_s, 1, u"30.00"_s, ShipmentHold::SeveralPurchases),
        soldRow(u"1005"_s, u"SF1006"_s, 1, u"30.00"_s, ShipmentHold::SeveralPurchases)};
    m_accounts = {{Side::Sold, u"seller01"_s, {}}};
    runDay();
    QCOMPARE(m_seller->shown.size(), 1);
    QCOMPARE(m_seller->shown.first().text,
             u"一键发货 (卖号 seller01): 将发货 1 单, 待核对 4 单: 运单号与快递公司不符 2, "
             u"尚未揽收 1, 多个采购订单 1\r\n\r\n是否开始发货?"_s);
    // The preview is offered as the Open button, tested as a flag because the box carries other
    // buttons as well.
    QCOMPARE(m_seller->shown.first().buttons & MessageBox::Open, MessageBox::Open);
    QCOMPARE(m_steps->postedOrders, QStringList{u"1001"_s});
    // One line per held order, so the two rows of 1005 share one.
    QCOMPARE(lines(u"核对"_s).size(), 4);
    QCOMPARE(lines(u"核对"_s).first(), u"卖号 seller01|核对|待核对|1002|运单号与快递公司不符"_s);
}

void TestDayRun::noSkipsOnlyThatAccount()
{
    int asked = 0;
    // The first question is about seller01 and the second about seller02, so the counter refuses
    // the first account alone.
    m_seller->setAnswerer([&asked](const MessageRequest &) {
        return ++asked == 1 ? MessageBox::No : MessageBox::Yes;
    });
    const RunOutcome outcome = runDay();
    QCOMPARE(m_steps->postedOrders, QStringList{u"2001"_s});
    QVERIFY(lines().contains(u"卖号 seller01|批量发货|已跳过||卖家选择不发货"_s));
    // The lists stay as downloaded: the account is logged out, the next one goes on.
    QVERIFY(m_steps->calls.contains(u"login seller02"_s));
    // A refusal is the seller's choice and no failure: the run still ends as done and counts the
    // account as skipped.
    QCOMPARE(outcome.ending, RunOutcome::Ending::Done);
    QVERIFY(outcome.notice.text.contains(u"跳过 1 个帐号"_s));
}

void TestDayRun::previewAsksAgain()
{
    int asked = 0;
    // Open comes first and sends the batch round its loop once; the second question is answered
    // yes. That makes two boxes shown and one preview.
    m_seller->setAnswerer([&asked](const MessageRequest &) {
        return ++asked == 1 ? MessageBox::Open : MessageBox::Yes;
    });
    m_accounts = {{Side::Sold, u"seller01"_s, {}}};
    runDay();
    QCOMPARE(m_steps->calls.count(u"preview"_s), 1);
    QCOMPARE(m_seller->shown.size(), 2);
    QCOMPARE(m_steps->postedOrders, (QStringList{u"1001"_s, u"1002"_s}));
}

// A tick the seller set by hand (on a held row, or one the refresh left unticked) never ships.
void TestDayRun::handTicksAreTakenBack()
{
    // soldRow() leaves a held row unticked. Setting the tick together with tickSet makes it look
    // like one the seller set by hand.
    OrderRow held = soldRow(u"1002"_s, u"SF1002"_s, 1, u"30.00"_s, ShipmentHold::TrackUnread);
    held.checked = true;
    held.tickSet = true;
    m_steps->soldLists[u"seller01"_s] = {soldRow(u"1001"_s, u"SF1001"_s), held};
    m_accounts = {{Side::Sold, u"seller01"_s, {}}};
    runDay();
    QCOMPARE(m_steps->postedOrders, QStringList{u"1001"_s});
}

// An order of virtual goods ships without a company and a waybill; its line says so.
void TestDayRun::virtualGoodsSayHowTheyShipped()
{
    // Without a waybill soldRow() finds no express shipment to tick. The method is changed
    // afterwards, so the tick has to be set here too.
    OrderRow virtualGoods = soldRow(u"1002"_s, {});
    virtualGoods.subItems[OrderRow::ShippingMethod] = ConsignPage::virtualGoodsMethod();
    virtualGoods.checked = true;
    m_steps->soldLists[u"seller01"_s] = {soldRow(u"1001"_s, u"SF1001"_s), virtualGoods};
    m_accounts = {{Side::Sold, u"seller01"_s, {}}};
    runDay();
    QCOMPARE(m_steps->postedOrders, (QStringList{u"1001"_s, u"1002"_s}));
    // The shipping method stands in the note, the last part of the line; an order sent by courier
    // leaves that part empty.
    QCOMPARE(lines(u"发货"_s), (QStringList{u"卖号 seller01|发货|已发货|1001|"_s,
                                            u"卖号 seller01|发货|已发货|1002|"_s +
                                                ConsignPage::virtualGoodsMethod()}));
}

void TestDayRun::loginThatStopsLeavesTheAccount()
{
    m_steps->logins[u"buyer01"_s] = {DaySteps::LoginEnd::Stopped, u"淘宝要求输入验证码"_s};
    const RunOutcome outcome = runDay();
    QVERIFY(lines().contains(u"买号 buyer01|登录|已跳过||淘宝要求输入验证码"_s));
    // The second login follows the first directly. The account that could not sign in gets neither
    // a download nor a logout.
    QVERIFY(!m_steps->calls.mid(0, 2).contains(u"download bought"_s));
    QCOMPARE(m_steps->calls.mid(1, 3),
             (QStringList{u"login buyer02"_s, u"download bought"_s, u"logout bought"_s}));
    QCOMPARE(m_steps->postedOrders, (QStringList{u"1001"_s, u"1002"_s, u"2001"_s}));
    QCOMPARE(outcome.ending, RunOutcome::Ending::Done);
}

// A sell account whose download did not finish has a stale list: it ships nothing.
void TestDayRun::sellDownloadNotDoneShipsNothing()
{
    m_steps->downloads[u"seller01"_s] = {RunOutcome::Ending::Failed,
                                         Notice::error(u"订单 1001 的详情页面不完整"_s)};
    runDay();
    QCOMPARE(m_steps->postedOrders, QStringList{u"2001"_s});
    QVERIFY(lines().contains(u"卖号 seller01|下载已卖出的宝贝|失败||订单 1001 的详情页面不完整"_s));
    QVERIFY(lines().contains(u"卖号 seller01|批量发货|未发货||订单下载未完成, 列表不是最新的"_s));
    const int login = int(m_steps->calls.indexOf(u"login seller01"_s));
    // No refresh and no batch between the download and the logout: the run does not even ask
    // whether to ship.
    QCOMPARE(m_steps->calls.mid(login, 3),
             (QStringList{u"login seller01"_s, u"download sold"_s, u"logout sold"_s}));
}

void TestDayRun::timedRunAsksNothingAndKeepsItsCaps_data()
{
    QTest::addColumn<int>("maxOrders");
    QTest::addColumn<int>("maxYuan");
    QTest::addColumn<QStringList>("shipped");
    QTest::addColumn<QStringList>("leftOver");

    // The oldest orders ship first: their deadlines come first.
    QTest::newRow("within the caps")
        << 50 << 5000 << QStringList{u"3"_s, u"2"_s, u"1"_s} << QStringList{};
    QTest::newRow("two orders at most")
        << 2 << 5000 << QStringList{u"3"_s, u"2"_s} << QStringList{u"1"_s};
    // Taken oldest first with amounts 50, 80 and 30: order 3 fits, order 2 would make 130 and is
    // left, order 1 makes 80 and fits. An order too large for the rest does not end the choice.
    QTest::newRow("100 yuan at most")
        << 50 << 100 << QStringList{u"3"_s, u"1"_s} << QStringList{u"2"_s};
    // A cap of zero means no orders at all, not an unlimited number.
    QTest::newRow("nothing") << 0 << 5000 << QStringList{} << QStringList{u"3"_s, u"2"_s, u"1"_s};
}

void TestDayRun::timedRunAsksNothingAndKeepsItsCaps()
{
    QFETCH(int, maxOrders);
    QFETCH(int, maxYuan);
    QFETCH(QStringList, shipped);
    QFETCH(QStringList, leftOver);
    // Newest first, as the list shows them.
    m_steps->soldLists[u"seller01"_s] = {soldRow(u"1"_s, u"SF1"_s, 1, u"30.00"_s),
                                         soldRow(u"2"_s, u"SF2"_s, 2, u"80.00"_s),
                                         soldRow(u"3"_s, u"SF3"_s, 3, u"50.00"_s)};
    m_accounts = {{Side::Sold, u"seller01"_s, {}}};
    m_settings.maxOrders = maxOrders;
    // The yuan are widened to 64 bits before the multiplication, so the product is not formed in
    // int.
    m_settings.maxAmount = Money::fromUnits(qint64(maxYuan) * Money::unitsPerYuan);
    const RunOutcome outcome = runDay(DayRun::Start::Scheduled);
    // The batch still asked its question, but for a scheduled start the run answers it without the
    // seller.
    QVERIFY(m_seller->shown.isEmpty());
    QStringList posted = m_steps->postedOrders;
    // The test is about which orders went, not the order of the posts. Sorting downwards puts 3,
    // the oldest, first, as the data rows have it.
    std::sort(posted.begin(), posted.end(), std::greater<>());
    QCOMPARE(posted, shipped);
    QStringList capped;
    for (const DayReportLine &line : m_run->report()) {
        // Orders left by a cap are recognised by the report line's result, which must be capReason
        // exactly.
        if (line.result == QString::fromUtf8(DayRun::capReason))
            capped << line.order;
    }
    std::sort(capped.begin(), capped.end(), std::greater<>());
    QCOMPARE(capped, leftOver);
    // At its end the tray says what it did.
    QCOMPARE(m_notices.size(), 1);
    QCOMPARE(m_notices.first().first, u"定时一键发货"_s);
    QCOMPARE(m_notices.first().second, outcome.notice.text);
}

void TestDayRun::tooManyFailedPostsEndTheRun()
{
    m_steps->soldLists[u"seller01"_s] = {soldRow(u"1"_s, u"SF1"_s), soldRow(u"2"_s, u"SF2"_s),
                                         soldRow(u"3"_s, u"SF3"_s), soldRow(u"4"_s, u"SF4"_s),
                                         soldRow(u"5"_s, u"SF5"_s)};
    // All five would fail, so the number of posts shows where the run stopped rather than where
    // the failures ended.
    for (const QString &order : {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s})
        m_steps->posts[order] = {ShipOutcome::Failed, u"网络错误"_s};
    // The limit is the number of failures let pass. With 2, the first and second go by, and the
    // third makes the run call stopShipping().
    m_settings.failureLimit = 2;
    const RunOutcome outcome = runDay(DayRun::Start::Scheduled);
    // The third failure is one too many: the batch stops after it, and the next account waits.
    QCOMPARE(m_steps->postedOrders, (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    QVERIFY(!m_steps->calls.contains(u"login seller02"_s));
    QVERIFY(lines().contains(u"卖号 seller02|跳过|未进行||一键发货已提前结束"_s));
    QVERIFY(lines().contains(u"卖号 seller01|发货|发货失败|1|网络错误"_s));
    // The batch itself ends as cancelled, since it was told to stop; the run turns that into a
    // failure and names the limit in its notice.
    QCOMPARE(outcome.ending, RunOutcome::Ending::Failed);
    QVERIFY(outcome.notice.text.startsWith(u"一键发货已停止 (发货失败超过 2 单): "_s));
    QCOMPARE(m_notices.size(), 2);
    QCOMPARE(m_notices.at(1), (std::pair{u"定时一键发货已提前结束"_s, u"发货失败超过 2 单"_s}));
}

void TestDayRun::sessionEndedStopsOnlyThatAccount()
{
    ShipResult ended{ShipOutcome::Failed, u"登录已过期"_s};
    ended.sessionEnded = true;
    m_steps->posts[u"1001"_s] = ended;
    const RunOutcome outcome = runDay();
    // 1002 is ticked too but comes after the post that ended the session, so it is not tried. The
    // next account signs in anew and ships.
    QCOMPARE(m_steps->postedOrders, (QStringList{u"1001"_s, u"2001"_s}));
    QVERIFY(lines().contains(u"卖号 seller01|批量发货|失败||会话已结束"_s));
    QCOMPARE(outcome.ending, RunOutcome::Ending::Done);
}

void TestDayRun::cancelDuringADownloadEndsTheRun()
{
    m_steps->duringDownload = [this] { m_run->cancel(); };
    m_steps->downloads[u"buyer01"_s] = {RunOutcome::Ending::Cancelled, {}};
    const RunOutcome outcome = runDay();
    // The account under way is still logged out after the cancel. The three accounts behind it are
    // not started, and each gets a skipped line in the report.
    QCOMPARE(m_steps->calls,
             (QStringList{u"login buyer01"_s, u"download bought"_s, u"logout bought"_s}));
    QCOMPARE(outcome.ending, RunOutcome::Ending::Cancelled);
    QCOMPARE(lines(u"跳过"_s).size(), 3);
    QVERIFY(m_steps->postedOrders.isEmpty());
}

void TestDayRun::secondStartDoesNothing()
{
    std::optional<RunOutcome> second;
    m_steps->duringDownload = [this, &second] {
        // The hook runs in all four downloads; the check keeps the attempt to the first one, so
        // `second` holds the answer given while the run was busy.
        if (!second)
            second = m_run->run(DayRun::Start::ByHand, m_accounts, m_settings);
    };
    runDay();
    QVERIFY(second);
    QCOMPARE(second->ending, RunOutcome::Ending::NotStarted);
    QCOMPARE(m_steps->calls.count(u"login buyer01"_s), 1);
    // The refused start left the running day alone: its three orders are posted once.
    QCOMPARE(m_steps->postedOrders.size(), 3);
}

void TestDayRun::ordersNearTheirDeadlineAreNamed()
{
    // 40 hours of 48 gone: no purchase, held, and one that ships.
    OrderRow unmatched = soldRow(u"1003"_s, {}, 40);
    // At 40 hours of the 48 there are 8 left. 1001 is as old but ships, and 1005 has 46 hours
    // left, so 1003 and 1004 are the two to name.
    m_steps->soldLists[u"seller01"_s] = {
        soldRow(u"1001"_s, u"SF1001"_s, 40), unmatched,
        soldRow(u"1004"_s, u"SF1004"_s, 40, u"30.00"_s, ShipmentHold::PickupMissing),
        soldRow(u"1005"_s, u"SF1005"_s, 2, u"30.00"_s, ShipmentHold::PickupMissing)};
    m_accounts = {{Side::Sold, u"seller01"_s, {}}};
    const RunOutcome outcome = runDay();
    QCOMPARE(lines(u"发货时限"_s),
             (QStringList{
                 u"卖号 seller01|发货时限|即将超时, 需处理|1003|剩余 8小时00分: 没有匹配的采购单"_s,
                 u"卖号 seller01|发货时限|即将超时, 需处理|1004|剩余 8小时00分: 尚未揽收"_s}));
    QVERIFY(outcome.notice.text.endsWith(u", 即将超时 2 单"_s));
    // This notice goes to the tray even though the run was started by hand, where the summary
    // itself does not.
    QCOMPARE(m_notices,
             (QList<std::pair<QString, QString>>{{u"即将超时, 需处理"_s, u"订单 1003, 1004"_s}}));
}

// A question the run does not know is no confirmation: it is answered no and reported.
void TestDayRun::otherQuestionsAreAnsweredNo()
{
    // Asked with no run going and a text that is neither the download's nor the batch's question;
    // the seller's yes must not leak through.
    QCOMPARE(m_run->ask({u"是否删除?"_s}), Prompts::Answer::No);
    QVERIFY(m_run->chooseFile({}).isEmpty());
}

void TestDayRun::scheduleFindsTheStartsBetweenTwoLooks()
{
    const QList<QTime> times{QTime(9, 0), QTime(15, 30)};
    const QDate day(2024, 6, 3);
    // The earlier end is left out and the later one counts. Looks that share a moment, such as
    // 8:59 to 9:00 and then 9:00 to 9:01, therefore find a 9:00 start exactly once.
    QCOMPARE(DaySchedule::startsBetween(times, QDateTime(day, QTime(8, 59)),
                                        QDateTime(day, QTime(9, 0))),
             QList<QDateTime>{QDateTime(day, QTime(9, 0))});
    QVERIFY(
        DaySchedule::startsBetween(times, QDateTime(day, QTime(9, 0)), QDateTime(day, QTime(9, 1)))
            .isEmpty());
    // Across midnight the times apply to each day: 15:30 of the first day is before the span and
    // 15:30 of the second after it, which leaves 9:00.
    QCOMPARE(DaySchedule::startsBetween(times, QDateTime(day, QTime(16, 0)),
                                        QDateTime(day.addDays(1), QTime(10, 0))),
             QList<QDateTime>{QDateTime(day.addDays(1), QTime(9, 0))});

    DaySchedule schedule;
    QVERIFY(schedule.begin(times, {}, QDateTime(day, QTime(8, 58))).isEmpty());
    schedule.look(times, QDateTime(day, QTime(8, 59)));
    QVERIFY(!schedule.isDue());
    // The look comes 30 seconds after the start time and still finds it, because it covers the
    // span since the look before. The timer need not hit the minute.
    schedule.look(times, QDateTime(day, QTime(9, 0, 30)));
    QVERIFY(schedule.isDue());
    // Due until it could start, once.
    schedule.look(times, QDateTime(day, QTime(9, 2)));
    QVERIFY(schedule.isDue());
    // Taking the start is what clears it; looking again does not.
    schedule.takeDue();
    schedule.look(times, QDateTime(day, QTime(9, 3)));
    QVERIFY(!schedule.isDue());
}

void TestDayRun::scheduleSaysWhatWasMissedAndRunsNothingLate()
{
    const QList<QTime> times{QTime(9, 0), QTime(15, 30)};
    const QDate day(2024, 6, 3);
    DaySchedule schedule;
    // Closed from 8:00 to 16:00.
    QCOMPARE(schedule.begin(times, QDateTime(day, QTime(8, 0)), QDateTime(day, QTime(16, 0))),
             (QList<QDateTime>{QDateTime(day, QTime(9, 0)), QDateTime(day, QTime(15, 30))}));
    QVERIFY(!schedule.isDue());
    // Looks count from the moment begin() was given, so the missed times do not turn up here
    // either.
    schedule.look(times, QDateTime(day, QTime(16, 1)));
    QVERIFY(!schedule.isDue());
}

void TestDayRun::timesAreReadAsTheSellerTypesThem_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("stored");

    QTest::newRow("one") << "9:00" << true << "09:00";
    // An ordinary and a full-width comma both separate times. The result is sorted, and 09:00 and
    // 9:00 are one time.
    QTest::newRow("several, out of order, repeated")
        << "15:30, 09:00，9:00" << true << "09:00, 15:30";
    QTest::newRow("none") << "" << true << "";
    QTest::newRow("no time of day") << "9点" << false << "";
    QTest::newRow("hour out of range") << "25:00" << false << "";
}

void TestDayRun::timesAreReadAsTheSellerTypesThem()
{
    QFETCH(QString, typed);
    QFETCH(bool, valid);
    QFETCH(QString, stored);
    const std::optional<QList<QTime>> times = DaySettings::parseTimes(typed);
    // A text that cannot be read gives no list at all. The stored column is compared just when
    // there is one.
    QCOMPARE(times.has_value(), valid);
    if (times)
        QCOMPARE(DaySettings::timesText(*times), stored);
}

void TestDayRun::settingsKeepTheirDefaultsUntilWritten_data()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << u"sqlite"_s;
    QTest::newRow("postgresql") << u"postgresql"_s;
}

// A store made before the settings existed has none of their rows: they read as the defaults,
// and the first save adds them.
void TestDayRun::settingsKeepTheirDefaultsUntilWritten()
{
    QFETCH(QString, backend);
    TestStore fresh(backend);
    QVERIFY(fresh.store);
    StoreQuery query(*fresh.store);
    // Reading does not need the rows to exist; these are the values a seller has before saving
    // anything.
    const DaySettings defaults = DaySettings::read(query);
    QVERIFY(!defaults.scheduled);
    QVERIFY(defaults.times.isEmpty());
    QCOMPARE(defaults.maxOrders, 50);
    QCOMPARE(defaults.maxAmount.toText(), u"5000.00"_s);
    QCOMPARE(defaults.failureLimit, 3);
    QCOMPARE(defaults.deadline.limitHours, 48);

    // Every value checked below differs from its default, so a setting that was not stored would
    // show.
    DaySettings changed;
    changed.scheduled = true;
    changed.times = {QTime(9, 0), QTime(15, 30)};
    changed.maxOrders = 20;
    changed.maxAmount = Money::fromUnits(800 * Money::unitsPerYuan);
    // Zero is a setting of its own and has to come back as 0, not as the default 3.
    changed.failureLimit = 0;
    changed.deadline.limitHours = 24;
    changed.write(query);
    changed.write(query); // the rows are there now: written again, not added twice
    // Read into a new object, so the values can come from the store alone.
    const DaySettings read = DaySettings::read(query);
    QVERIFY(read.scheduled);
    QCOMPARE(read.times, changed.times);
    QCOMPARE(read.maxOrders, 20);
    QCOMPARE(read.maxAmount, changed.maxAmount);
    QCOMPARE(read.failureLimit, 0);
    QCOMPARE(read.deadline.limitHours, 24);
}

// A QCoreApplication is enough, as message boxes are answered by the recorder and no window opens.
QTEST_GUILESS_MAIN(TestDayRun)
#include "tst_dayrun.moc"
