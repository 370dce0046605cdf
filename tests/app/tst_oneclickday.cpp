#include "app/datamodule.h"
#include "app/dayreportwindow.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "base/clock.h"
#include "base/progresspanel.h"
#include "consignarea.h"
#include "loginarea.h"
#include "orderarea.h"
#include "store/accountregistry.h"
#include "store/parameters.h"
#include "store/storequery.h"
#include "support/mainwindowstart.h"
#include "support/programfolder.h"
#include "support/scriptrun.h"
#include "support/shippingrecords.h"
#include "support/simulator.h"
#include "support/testserver.h"
#include "views/orderlistmodel.h"
#include "views/orderlists.h"

#include <QFile>
#include <QJsonObject>
#include <QPushButton>
#include <QStringDecoder>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// "一键发货" through the real main window, the real browser engine and the simulated marketplace
// with two buy and two sell accounts: the whole day in one run, the accounts that cannot take
// their part, a session that ends in a batch, the timed run at a clock time with its caps, and a
// cancel, a quit and a real kill during the run.
class TestOneClickDay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void oneRunShipsEveryTickedOrderOnce();
    void verificationCodeOnABuyAccountLeavesItsPart();
    void damagedDetailPageOnASellAccountShipsNothingOfIt();
    void sessionEndingInABatchStopsThatAccount();
    void accountsLeftOutOfTheDayAreNotLoggedIn();
    void timedRunAtItsClockTimeAsksNothingAndKeepsItsCaps();
    void cancelDuringTheRunEndsIt_data();
    void cancelDuringTheRunEndsIt();
    void quitDuringABatchPostsNothingTwice();
    void killedDuringABatchOfTheDayRun();
    void killedWhileTheDayRunDownloadsTheSales();
    void deadlineCheckNamesOrdersInTheTrayEveryHalfHour();

private:
    int runScript(const QString &steps, const std::function<void(MainWindow *)> &prepare = {});
    void addAccount(const SimAccount &account, bool inDay = true);
    // The marketplace of the day: each sell account's paid orders and the purchases that a buy
    // account made for them, with their waybills.
    void setUpTheDay();
    [[nodiscard]] QStringList reportLines(const QString &dumpFile) const;
    [[nodiscard]] QStringList boxes() const;
    [[nodiscard]] QStringList shippedOrders() const;
    [[nodiscard]] QStringList storedStatuses();
    [[nodiscard]] QStringList journalStates();
    [[nodiscard]] int consignPosts(const QString &order) const;
    [[nodiscard]] QString dumpStep(const QString &name) const
    {
        return u"dump _DayReport "_s + m_folder->filePath(name) + u'\n';
    }

    std::unique_ptr<MarketSimulator> m_simulator;
    std::unique_ptr<TestProgramFolder> m_folder;
    std::unique_ptr<Startup> m_startup;
    QByteArray m_output;
    QByteArray m_errors;
};

namespace {
const SimAccount buyer1{u"buyer01"_s, u"buy-secret-1"_s, u"buyer01"_s, SimAccount::Kind::Buy,
                        false};
const SimAccount buyer2{u"buyer02"_s, u"buy-secret-2"_s, u"buyer02"_s, SimAccount::Kind::Buy,
                        false};
const SimAccount seller1{u"seller01"_s, u"sell-secret-1"_s, u"seller01"_s, SimAccount::Kind::Sell,
                         false};
const SimAccount seller2{u"seller02"_s, u"sell-secret-2"_s, u"seller02"_s, SimAccount::Kind::Sell,
                         false};

SimOrder paidOrder(const QString &number, const SimAccount &seller, const QString &address,
                   int hoursAgo)
{
    return PaidSimOrder(number, seller.nick, u"浙江省 杭州市 "_s + address, hoursAgo);
}

SimOrder boughtOrder(const QString &number, const SimAccount &buyer, const QString &address,
                     const QString &waybill, int hoursAgo)
{
    return BoughtSimOrder(number, buyer.nick, u"浙江省 杭州市 "_s + address, u"顺丰速运"_s, waybill,
                          hoursAgo);
}

// The association by address, then the day's run with a yes for each sell account's question.
QString runTheDay(int questions)
{
    QString steps = u"wait-idle\n"
                    u"set _Uniqid 收货地址\n"
                    u"wait-idle\n"_s;
    for (int i = 0; i < questions; ++i)
        steps += u"answer yes\n"_s;
    return steps + u"click _RunDay\n"
                   u"wait-idle 300\n"_s;
}

const QStringList allFour{u"3101"_s, u"3102"_s, u"3201"_s, u"3202"_s};
} // namespace

void TestOneClickDay::initTestCase()
{
    qputenv("DORRIK_LOOPBACK_ONLY", "1");
    m_simulator = StartSimulator();
    QVERIFY(m_simulator);
}

void TestOneClickDay::init()
{
    m_folder = std::make_unique<TestProgramFolder>(m_simulator->origin());
    QVERIFY(m_folder->isValid());
    m_output.clear();
    m_errors.clear();
    m_startup = std::make_unique<Startup>(AppContext::forProgramFolder(m_folder->path()));
    QVERIFY(m_startup->openDataModule());
    setUpTheDay();
}

void TestOneClickDay::cleanup()
{
    m_startup.reset();
    m_folder.reset();
}

void TestOneClickDay::cleanupTestCase()
{
    TestServer::stopShared();
    m_simulator.reset();
}

void TestOneClickDay::setUpTheDay()
{
    MarketData data;
    data.accounts = {buyer1, buyer2, seller1, seller2};
    data.orders = {paidOrder(u"3101"_s, seller1, u"文三路 1号"_s, 1),
                   paidOrder(u"3102"_s, seller1, u"文三路 2号"_s, 2),
                   paidOrder(u"3201"_s, seller2, u"文三路 11号"_s, 1),
                   paidOrder(u"3202"_s, seller2, u"文三路 12号"_s, 2),
                   boughtOrder(u"5101"_s, buyer1, u"文三路 1号"_s, u"SF1000000101"_s, 1),
                   boughtOrder(u"5102"_s, buyer1, u"文三路 2号"_s, u"SF1000000102"_s, 2),
                   boughtOrder(u"5201"_s, buyer2, u"文三路 11号"_s, u"SF1000000201"_s, 1),
                   boughtOrder(u"5202"_s, buyer2, u"文三路 12号"_s, u"SF1000000202"_s, 2)};
    m_simulator->marketplace().setInitialData(data);
    m_simulator->marketplace().reset();
    for (const SimAccount &account : {buyer1, buyer2, seller1, seller2})
        addAccount(account);
}

void TestOneClickDay::addAccount(const SimAccount &simAccount, bool inDay)
{
    DataModule &data = *m_startup->dataModule();
    StoreAccount(data.store(), data.keys(),
                 simAccount.kind == SimAccount::Kind::Sell ? Account::Sell : Account::Buy,
                 simAccount.name, simAccount.password);
    if (!inDay) {
        StoreQuery query(data.store());
        query.SetSql(u"update _Account set in_day=0 where UserName=?"_s);
        query.BindTexts({simAccount.name});
        query.ExecuteStatement();
    }
}

int TestOneClickDay::runScript(const QString &steps,
                               const std::function<void(MainWindow *)> &prepare)
{
    return RunScriptInProcess(steps, *m_startup, prepare, m_output, m_errors, 600000);
}

QStringList TestOneClickDay::reportLines(const QString &dumpFile) const
{
    QFile file(m_folder->filePath(dumpFile));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList result;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        // Account, step, result, order, company, waybill and note; not the tick, the colour or
        // the time taken.
        QStringList cells = line.split(u'\t').mid(2, 7);
        result << cells.join(u'|');
    }
    return result;
}

QStringList TestOneClickDay::boxes() const
{
    return BoxLines(m_output);
}

QStringList TestOneClickDay::shippedOrders() const
{
    QStringList orders;
    for (const SimShipment &shipment : m_simulator->marketplace().consign().shipments())
        orders << shipment.orderNumber;
    orders.sort();
    return orders;
}

QStringList TestOneClickDay::storedStatuses()
{
    StoreQuery query(m_startup->dataModule()->store());
    query.AddSqlLine(u"select * from TB_Order_Object order by bizOrderId"_s);
    query.OpenQuery();
    QStringList statuses;
    for (; !query.AtEnd(); query.NextRow())
        statuses << query.FieldText(u"bizOrderId"_s) + u'|' + query.FieldText(u"trade_status"_s);
    return statuses;
}

QStringList TestOneClickDay::journalStates()
{
    return JournalStates(m_startup->dataModule()->store());
}

int TestOneClickDay::consignPosts(const QString &order) const
{
    return ConsignPosts(m_simulator->marketplace(), order);
}

void TestOneClickDay::oneRunShipsEveryTickedOrderOnce()
{
    const QString csv = m_folder->filePath(u"report.csv"_s);
    const int status = runScript(runTheDay(2) + dumpStep(u"report.txt"_s) + u"file "_s + csv +
                                 u"\nanswer ok\nclick _DayReportExport\n"_s);
    QCOMPARE(QString::fromUtf8(m_errors), QString());
    QCOMPARE(status, 0);

    QCOMPARE(shippedOrders(), allFour);
    // The report's CSV export: its captions, then a line per report line.
    QFile exported(csv);
    QVERIFY(exported.open(QIODevice::ReadOnly));
    QStringDecoder gb18030("GB18030");
    const QStringList csvLines = QString(gb18030(exported.readAll())).split(u"\r\n"_s);
    QCOMPARE(csvLines.first(), u"帐号,步骤,结果,订单号,物流公司,运单号,说明,用时(秒)"_s);
    QVERIFY(csvLines.contains(u"卖号 seller01,发货,已发货,3101,顺丰速运,SF1000000101,,"_s));
    for (const QString &order : allFour)
        QCOMPARE(consignPosts(order), 1);
    // One question per sell account, and no other box before the export's.
    QCOMPARE(boxes().mid(0, 2),
             (QStringList{u"box\t提示\t一键发货 (卖号 seller01): 将发货 2 单, 待核对 0 单\\n\\n"
                          u"是否开始发货?\tyes"_s,
                          u"box\t提示\t一键发货 (卖号 seller02): 将发货 2 单, 待核对 0 单\\n\\n"
                          u"是否开始发货?\tyes"_s}));
    const QStringList report = reportLines(u"report.txt"_s);
    for (const QString &line :
         {u"买号 buyer01|登录|成功||||"_s, u"买号 buyer02|登录|成功||||"_s,
          u"卖号 seller01|发货|已发货|3101|顺丰速运|SF1000000101|"_s,
          u"卖号 seller01|发货|已发货|3102|顺丰速运|SF1000000102|"_s,
          u"卖号 seller02|发货|已发货|3201|顺丰速运|SF1000000201|"_s,
          u"卖号 seller02|发货|已发货|3202|顺丰速运|SF1000000202|"_s,
          u"|一键发货|完成||||一键发货完成: 已发货 4 单, 待核对 0 单, 发货失败 0 单"_s})
        QVERIFY2(report.contains(line), qPrintable(line + u"\n\n"_s + report.join(u'\n')));
    QCOMPARE(storedStatuses(), (QStringList{u"3101|1"_s, u"3102|1"_s, u"3201|1"_s, u"3202|1"_s}));
    QCOMPARE(journalStates(), (QStringList{u"3101|confirmed"_s, u"3102|confirmed"_s,
                                           u"3201|confirmed"_s, u"3202|confirmed"_s}));
    // The report stays open beside the window.
    MainWindow *window = m_startup->mainWindow();
    QVERIFY(window->dayReportWindow() && window->dayReportWindow()->isVisible());
}

void TestOneClickDay::verificationCodeOnABuyAccountLeavesItsPart()
{
    m_simulator->marketplace().data().accounts[1].verificationCode = true;
    const int status = runScript(runTheDay(2) + dumpStep(u"report.txt"_s));
    QCOMPARE(QString::fromUtf8(m_errors), QString());
    QCOMPARE(status, 0);
    // Without buyer02's purchases seller02's orders match none: the one question says so.
    QCOMPARE(shippedOrders(), (QStringList{u"3101"_s, u"3102"_s}));
    const QStringList report = reportLines(u"report.txt"_s);
    QVERIFY2(report.contains(u"买号 buyer02|登录|已跳过||||淘宝要求输入验证码"_s),
             qPrintable(report.join(u'\n')));
    QVERIFY(report.contains(u"卖号 seller02|批量发货|无需发货||||没有自动勾选的订单"_s));
    QCOMPARE(boxes().size(), 1);
}

void TestOneClickDay::damagedDetailPageOnASellAccountShipsNothingOfIt()
{
    m_simulator->marketplace().orders().settings().damagedDetails.insert(
        u"3101"_s, OrderArea::DetailDamage::CutInHalf);
    const int status = runScript(runTheDay(1) + dumpStep(u"report.txt"_s));
    QCOMPARE(QString::fromUtf8(m_errors), QString());
    QCOMPARE(status, 0);
    QCOMPARE(shippedOrders(), (QStringList{u"3201"_s, u"3202"_s}));
    const QStringList report = reportLines(u"report.txt"_s);
    QVERIFY2(report.contains(u"卖号 seller01|批量发货|未发货||||订单下载未完成, 列表不是最新的"_s),
             qPrintable(report.join(u'\n')));
    const auto download = std::find_if(report.cbegin(), report.cend(), [](const QString &line) {
        return line.startsWith(u"卖号 seller01|下载已卖出的宝贝|失败|"_s);
    });
    QVERIFY2(download != report.cend(), qPrintable(report.join(u'\n')));
    QVERIFY(download->contains(u"3101"_s));
}

void TestOneClickDay::sessionEndingInABatchStopsThatAccount()
{
    // The first consign page is served, the next one is the login page.
    m_simulator->marketplace().consign().settings().expireAfterPages = 1;
    const int status = runScript(runTheDay(2) + dumpStep(u"report.txt"_s));
    QCOMPARE(QString::fromUtf8(m_errors), QString());
    QCOMPARE(status, 0);
    const QStringList shipped = shippedOrders();
    QVERIFY2(shipped.contains(u"3101"_s) && !shipped.contains(u"3102"_s),
             qPrintable(shipped.join(u',')));
    QVERIFY(shipped.contains(u"3201"_s));
    for (const QString &order : allFour)
        QVERIFY(consignPosts(order) <= 1);
    const QStringList report = reportLines(u"report.txt"_s);
    QVERIFY2(std::any_of(report.cbegin(), report.cend(),
                         [](const QString &line) {
                             return line.startsWith(u"卖号 seller01|批量发货|失败|"_s) &&
                                    line.contains(u"登录"_s);
                         }),
             qPrintable(report.join(u'\n')));
    QVERIFY(std::any_of(report.cbegin(), report.cend(), [](const QString &line) {
        return line.startsWith(u"卖号 seller02|登录|成功"_s);
    }));
}

void TestOneClickDay::accountsLeftOutOfTheDayAreNotLoggedIn()
{
    StoreQuery query(m_startup->dataModule()->store());
    query.SetSql(u"update _Account set in_day=0 where UserName in ('buyer02','seller02')"_s);
    query.ExecuteStatement();
    const int status = runScript(runTheDay(1) + dumpStep(u"report.txt"_s));
    QCOMPARE(QString::fromUtf8(m_errors), QString());
    QCOMPARE(status, 0);
    QCOMPARE(shippedOrders(), (QStringList{u"3101"_s, u"3102"_s}));
    for (const SimSubmission &submission : m_simulator->marketplace().submissions())
        QVERIFY(submission.account != u"buyer02"_s && submission.account != u"seller02"_s);
}

void TestOneClickDay::timedRunAtItsClockTimeAsksNothingAndKeepsItsCaps()
{
    // The day's settings: a run at 09:00, one order at most.
    {
        StoreQuery query(m_startup->dataModule()->store());
        PutParameter(query, DayScheduleParameter, u"1"_s);
        PutParameter(query, DayTimesParameter, u"09:00"_s);
        PutParameter(query, DayMaxOrdersParameter, u"1"_s);
        SetParameter(query, AssociationModeParameter, u"1"_s); // 收货地址
    }
    const QDate today = QDate::currentDate();
    ManualClock clock(QDateTime(today, QTime(8, 59, 30)));
    QList<std::pair<QString, QString>> notices;
    // The window looks at the clock once a minute; here every half second, so that a start the
    // window could not make at once (a refresh still showing its panel) comes soon.
    QTimer look;
    look.setInterval(500);
    // At the time a run by hand is still under way, its panel hidden (a download waiting for a
    // login by hand): the timed run waits for it. The run ends at the fourth look and leaves its
    // notice, which gives way to the timed run.
    int looks = 0;
    bool startedTooSoon = false;
    const int status = runScript(
        u"wait-idle\n"
        u"expect-within 240 _DayReportClose enabled\n"
        u"wait-idle 300\n"_s +
            dumpStep(u"report.txt"_s),
        [&](MainWindow *window) {
            window->setClock(clock);
            window->setTrayNoticeHook([&notices](const QString &title, const QString &text) {
                notices.append({title, text});
            });
            // After the start-up's look the clock shows 09:00:30.
            connect(&look, &QTimer::timeout, window, &MainWindow::lookAtTheClock);
            connect(&look, &QTimer::timeout, window, [&, window] {
                if (++looks != 4)
                    return;
                startedTooSoon = window->dayRun().isRunning() || window->dayReportWindow();
                ProgressPanel &panel = window->progressPanel();
                panel.setRunUnderWay(u"hand download"_s, false);
                panel.show();
                panel.finish(u"下载完成，请确认."_s);
            });
            connect(window, &MainWindow::startupLoadFinished, window, [&, window] {
                window->progressPanel().setRunUnderWay(u"hand download"_s, true);
                clock.set(QDateTime(QDate::currentDate(), QTime(9, 0, 30)));
                look.start();
            });
        });
    QCOMPARE(QString::fromUtf8(m_errors), QString());
    QCOMPARE(status, 0);
    QVERIFY(looks >= 4);
    QVERIFY(!startedTooSoon);
    QVERIFY(boxes().isEmpty());
    // One order of each sell account: the older one waited longer.
    QCOMPARE(shippedOrders(), (QStringList{u"3102"_s, u"3202"_s}));
    const QStringList report = reportLines(u"report.txt"_s);
    QVERIFY2(
        report.contains(
            u"卖号 seller01|批量发货|超出定时发货上限|3101|顺丰速运|SF1000000101|上限 1 单, 5000.00 元"_s),
        qPrintable(report.join(u'\n')));
    QVERIFY(std::any_of(report.cbegin(), report.cend(), [](const QString &line) {
        return line.startsWith(u"卖号 seller02|批量发货|超出定时发货上限|3201|"_s);
    }));
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first().first, u"定时一键发货"_s);
    QVERIFY(notices.first().second.startsWith(u"一键发货完成: 已发货 2 单"_s));
}

void TestOneClickDay::cancelDuringTheRunEndsIt_data()
{
    QTest::addColumn<QString>("caption"); // 取消 is pressed when the panel shows it
    QTest::addColumn<QStringList>("shipped");

    QTest::newRow("while a buy account logs in")
        << u"一键发货: 正在登录 买号 buyer02"_s << QStringList{};
    QTest::newRow("while the sold orders download") << u"正在下载订单..."_s << QStringList{};
    QTest::newRow("while an order is posted")
        << u"正在发货中...(订单号:3102)"_s << QStringList{u"3101"_s};
}

void TestOneClickDay::cancelDuringTheRunEndsIt()
{
    QFETCH(QString, caption);
    QFETCH(QStringList, shipped);
    const bool sold = caption == u"正在下载订单..."_s;
    const int status =
        runScript(runTheDay(1) + dumpStep(u"report.txt"_s), [caption, sold](MainWindow *window) {
            auto *cancel = window->findChild<QPushButton *>(u"_Cancel"_s);
            auto pressed = std::make_shared<bool>(false);
            connect(&window->progressPanel(), &ProgressPanel::captionChanged, cancel,
                    [cancel, caption, sold, pressed, window](const QString &shown) {
                        const bool soldDownload = window->loginContext().downloadMode == Side::Sold;
                        if (*pressed || !shown.startsWith(caption) || (sold && !soldDownload))
                            return;
                        *pressed = true;
                        QMetaObject::invokeMethod(cancel, &QPushButton::click,
                                                  Qt::QueuedConnection);
                    });
        });
    QCOMPARE(QString::fromUtf8(m_errors), QString());
    QCOMPARE(status, 0);
    QCOMPARE(shippedOrders(), shipped);
    const QStringList report = reportLines(u"report.txt"_s);
    QVERIFY2(std::any_of(report.cbegin(), report.cend(),
                         [](const QString &line) {
                             return line.startsWith(
                                 u"|一键发货|已停止||||一键发货已停止 (已取消)"_s);
                         }),
             qPrintable(report.join(u'\n')));
    QVERIFY(report.contains(u"卖号 seller02|跳过|未进行||||一键发货已提前结束"_s));
    for (const QString &order : allFour)
        QVERIFY(consignPosts(order) <= 1);
}

// The program closes while the day's run waits for the consign page of seller02's first order,
// which the marketplace never answers: each order is posted at most once and the store says
// what the marketplace did; the next run ships the rest, each once.
void TestOneClickDay::quitDuringABatchPostsNothingTwice()
{
    QVERIFY(m_folder->copyIn(QStringLiteral(DORRIK_EXECUTABLE), u"dorrik"_s));
    m_simulator->marketplace().addSlowPage(QString::fromLatin1(ConsignArea::consignPath),
                                           u"trade_id=3201"_s);
    const QString steps = runTheDay(2).replace(u"wait-idle 300\n"_s, u"pause 90\nquit\n"_s);
    const ProgramRun quit = RunScriptInProgram(*m_folder, steps, 300000);
    QVERIFY2(quit.exitCode == 0, qPrintable(quit.errors));
    // The quit came while the run waited in seller02's batch.
    QVERIFY(m_simulator->marketplace().firstSlowRequestAt() != 0);
    QCOMPARE(shippedOrders(), (QStringList{u"3101"_s, u"3102"_s}));
    QCOMPARE(consignPosts(u"3201"_s), 0);
    QCOMPARE(storedStatuses(), (QStringList{u"3101|1"_s, u"3102|1"_s, u"3201|2"_s, u"3202|2"_s}));
    QCOMPARE(journalStates(), (QStringList{u"3101|confirmed"_s, u"3102|confirmed"_s}));

    m_simulator->marketplace().forgetSlowPages();
    const ProgramRun again = RunScriptInProgram(*m_folder, runTheDay(2) + u"quit\n"_s, 300000);
    QVERIFY2(again.exitCode == 0, qPrintable(again.errors));
    QCOMPARE(shippedOrders(), allFour);
    for (const QString &order : allFour)
        QCOMPARE(consignPosts(order), 1);
    for (const QString &order : allFour)
        QVERIFY(!storedStatuses().contains(order + u"|2"_s));
}

// The built program, killed (SIGKILL) while the day's run posts an order whose answer the
// marketplace holds back. Started again, the next run settles that post and ships each order
// once: the store ends equal to the marketplace.
void TestOneClickDay::killedDuringABatchOfTheDayRun()
{
    QVERIFY(m_folder->copyIn(QStringLiteral(DORRIK_EXECUTABLE), u"dorrik"_s));
    m_simulator->marketplace().consign().settings().postDelayMs = 20000;
    const ProgramRun crashed = RunScriptInProgram(*m_folder, runTheDay(2) + u"quit\n"_s, 300000,
                                                  [this] { return !shippedOrders().isEmpty(); });
    QCOMPARE(crashed.exitCode, -1);
    QCOMPARE(shippedOrders(), QStringList{u"3101"_s});
    QCOMPARE(journalStates(), QStringList{u"3101|posting"_s});
    StoreQuery check(m_startup->dataModule()->store());
    check.AddSqlLine(u"PRAGMA integrity_check"_s);
    check.OpenQuery();
    QCOMPARE(check.FieldAt(0).text(), u"ok"_s);
    check.CloseQuery();

    m_simulator->marketplace().consign().settings().postDelayMs = 0;
    const ProgramRun again = RunScriptInProgram(*m_folder, runTheDay(2) + u"quit\n"_s, 300000);
    QVERIFY2(again.exitCode == 0, qPrintable(again.errors));
    QCOMPARE(shippedOrders(), allFour);
    for (const QString &order : allFour)
        QCOMPARE(consignPosts(order), 1);
    // 3101 no longer waits at the marketplace: the paid orders' download took its row away, and
    // the journal holds its shipment.
    QCOMPARE(storedStatuses(), (QStringList{u"3102|1"_s, u"3201|1"_s, u"3202|1"_s}));
    QCOMPARE(journalStates(), (QStringList{u"3101|confirmed"_s, u"3102|confirmed"_s,
                                           u"3201|confirmed"_s, u"3202|confirmed"_s}));
}

// The built program, killed while the day's run downloads seller01's sales and waits for the
// detail page of its second order: the purchases stored before stay, nothing of the sales' download
// is half-written and nothing was posted. Started again, the next run ships each order once.
void TestOneClickDay::killedWhileTheDayRunDownloadsTheSales()
{
    QVERIFY(m_folder->copyIn(QStringLiteral(DORRIK_EXECUTABLE), u"dorrik"_s));
    m_simulator->marketplace().addSlowPage(QString::fromLatin1(OrderArea::detailPath),
                                           u"bizOrderId=3102"_s);
    const ProgramRun crashed =
        RunScriptInProgram(*m_folder, runTheDay(2) + u"quit\n"_s, 300000,
                           [this] { return m_simulator->marketplace().firstSlowRequestAt() > 0; });
    QCOMPARE(crashed.exitCode, -1);
    QVERIFY(shippedOrders().isEmpty());
    StoreQuery check(m_startup->dataModule()->store());
    for (const auto &[sql, value] :
         {std::pair{u"PRAGMA integrity_check"_s, u"ok"_s},
          std::pair{u"select count(*) from TB_Order_Source"_s, u"4"_s}}) {
        check.SetSql(sql);
        check.OpenQuery();
        QCOMPARE(check.FieldAt(0).text(), value);
        check.CloseQuery();
    }
    QCOMPARE(storedStatuses(), QStringList());
    QCOMPARE(journalStates(), QStringList());

    m_simulator->marketplace().forgetSlowPages();
    const ProgramRun again = RunScriptInProgram(*m_folder, runTheDay(2) + u"quit\n"_s, 300000);
    QVERIFY2(again.exitCode == 0, qPrintable(again.errors));
    QCOMPARE(shippedOrders(), allFour);
    for (const QString &order : allFour)
        QCOMPARE(consignPosts(order), 1);
    QCOMPARE(journalStates(), (QStringList{u"3101|confirmed"_s, u"3102|confirmed"_s,
                                           u"3201|confirmed"_s, u"3202|confirmed"_s}));
}

// Paid orders near their deadline that cannot ship are named in the tray at the start and every
// 30 minutes by the clock; the sold list shows the time left.
void TestOneClickDay::deadlineCheckNamesOrdersInTheTrayEveryHalfHour()
{
    const QDateTime now = QDateTime::currentDateTime();
    StoreQuery query(m_startup->dataModule()->store());
    for (const auto &[order, hoursAgo] : {std::pair{u"3301"_s, 40}, std::pair{u"3302"_s, 1}}) {
        query.SetSql(u"Insert Into TB_Order_Object(doctype,nick,trade_status,bizOrderId,dealtime,"
                     "real_price,post_fee,logistics_type,addr,seller_nick)"
                     " values (0,?,2,?,?,30,10,'快递','地址','seller01')"_s);
        query.BindTexts({u"顾客"_s + order, order,
                         now.addSecs(-3600 * hoursAgo).toString(u"yyyy-MM-dd HH:mm:ss"_s)});
        query.ExecuteStatement();
    }
    ManualClock clock(now);
    QList<std::pair<QString, QString>> notices;
    const int status = runScript(u"wait-idle\n"_s, [&clock, &notices](MainWindow *window) {
        window->setClock(clock);
        window->setTrayNoticeHook([&notices](const QString &title, const QString &text) {
            notices.append({title, text});
        });
    });
    QCOMPARE(QString::fromUtf8(m_errors), QString());
    QCOMPARE(status, 0);
    const QList<std::pair<QString, QString>> named{{u"即将超时, 需处理"_s, u"订单 3301"_s}};
    QCOMPARE(notices, named);

    MainWindow *window = m_startup->mainWindow();
    clock.advance(10 * 60);
    window->lookAtTheClock();
    QCOMPARE(notices, named);
    clock.advance(20 * 60);
    window->lookAtTheClock();
    QCOMPARE(notices, named + named);

    const OrderListModel &sold = *window->orderLists().model(Side::Sold);
    QCOMPARE(sold.rowCount(), 2);
    for (int row = 0; row < sold.rowCount(); ++row) {
        const QModelIndex cell = sold.index(row, OrderListModel::DeadlineColumn);
        const bool near = sold.row(row).subItem(OrderRow::OrderId) == u"3301"_s;
        QVERIFY2(cell.data().toString().startsWith(near ? u"7小时"_s : u"46小时"_s),
                 qPrintable(cell.data().toString()));
        QCOMPARE(cell.data(Qt::ForegroundRole).value<QColor>() == QColor(255, 0, 0), near);
    }
}

QTEST_MAIN(TestOneClickDay)
#include "tst_oneclickday.moc"
