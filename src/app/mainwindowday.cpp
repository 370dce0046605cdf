// The main window's day run ("一键发货"): the steps it takes with the window's own login,
// download, refresh and batch, the schedule and the shipping deadlines on the minute's look at
// the clock, the report window and the tray's notices.

#include "app/mainwindow.h"

#include "app/dayreportwindow.h"
#include "app/draggablepanel.h"
#include "app/mainwindowbrowsers.h"
#include "base/busyregistry.h"
#include "base/clock.h"
#include "base/messagebox.h"
#include "browser/marketplacelogin.h"
#include "download/orderdownloadrun.h"
#include "shipping/batchshipping.h"
#include "store/accountregistry.h"
#include "store/parameters.h"
#include "store/storequery.h"
#include "textutil/apperror.h"
#include "textutil/programclosing.h"
#include "textutil/textutil.h"
#include "views/orderlists.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSystemTrayIcon>

using namespace Qt::StringLiterals;

namespace {
// Longer than any login's pages take; a login still undecided then is taken as stopped.
constexpr int loginWaitMs = 120 * 1000;
// A download or a batch ends by itself, however long its pages take.
constexpr int runWaitMs = std::numeric_limits<int>::max();
constexpr int deadlineCheckSeconds = 30 * 60;
constexpr int clockLookMs = 60 * 1000;
const QString lastTimedFormat = u"yyyy-MM-dd HH:mm"_s;
} // namespace

void MainWindow::buildDayRun()
{
    setClock(Clock::system());
    BusyRegistry::addSource(this, u"day run"_s,
                            [this] { return m_dayStarting || m_dayRun->isRunning(); });
    connect(&m_progress, &ProgressPanel::cancelled, this, [this] { m_dayRun->cancel(); });
    m_clockTimer.setObjectName(u"_TimerDay"_s);
    m_clockTimer.setInterval(clockLookMs);
    connect(&m_clockTimer, &QTimer::timeout, this, &MainWindow::lookAtTheClock);
}

void MainWindow::setClock(const Clock &clock)
{
    m_clock = &clock;
    DaySteps &steps = *this;
    m_dayRun = std::make_unique<DayRun>(
        steps, m_sellerPrompts, clock,
        [this](const QString &title, const QString &text) { showTrayNotice(title, text); });
    OrderListModel *sold = m_orderLists->model(Side::Sold);
    sold->setShipDeadline(sold->shipDeadline(), m_clock);
}

DaySettings MainWindow::readDaySettings()
{
    StoreQuery query(store());
    return DaySettings::read(query);
}

std::vector<DayAccount> MainWindow::dayAccounts() const
{
    // Buy accounts first, each side in the store's order.
    std::vector<DayAccount> accounts;
    for (const int kind : {int(Account::Buy), int(Account::Sell)}) {
        for (const Account &account : m_accounts->accountsInStoreOrder()) {
            if (account.kind == kind && account.inDay)
                accounts.push_back({kind == Account::Buy ? Side::Bought : Side::Sold,
                                    account.userName, account.storedPassword});
        }
    }
    return accounts;
}

void MainWindow::runDay(DayRun::Start start)
{
    // As every command while a run is under way: a second start does nothing.
    if (!dayRunCanStart())
        return;
    // The click returns at once; the run goes on from the event loop.
    m_dayStarting = true;
    QTimer::singleShot(0, this, [this, start] {
        m_dayStarting = false;
        if (!dayRunCanStart() || ProgramClosing::isClosing())
            return;
        bool ran = false;
        RunCommand([this, start, &ran] {
            const std::vector<DayAccount> accounts = dayAccounts();
            if (accounts.empty()) {
                if (start == DayRun::Start::ByHand)
                    MessageBox::warning(u"没有参与一键发货的帐号: 请在\"账号管理\"中添加帐号, "
                                        u"并勾选\"参与一键发货\"."_s);
                else
                    m_debugTrace.addLine(u"定时一键发货未执行: 没有参与一键发货的帐号"_s);
                return;
            }
            const DaySettings settings = readDaySettings();
            m_orderLists->model(Side::Sold)->setShipDeadline(settings.deadline, m_clock);
            // What the runs below would show in a box goes to the day's report.
            BoxPrompts::shared().divertTo(m_dayRun.get());
            const auto boxesAgain = qScopeGuard([] { BoxPrompts::shared().divertTo(nullptr); });
            ran = true;
            static_cast<void>(m_dayRun->run(start, accounts, settings));
        });
        if (!ran || ProgramClosing::isClosing())
            return;
        m_progress.hide();
        updateDayGlance();
        showDayReport();
    });
}

bool MainWindow::dayRunCanStart() const
{
    // A run under way with its panel hidden (a download waiting for a login by hand) counts.
    return !m_dayStarting && !m_dayRun->isRunning() && !processPanelShows() && !m_progress.isBusy();
}

void MainWindow::showDayReport()
{
    if (!m_dayReport)
        m_dayReport = new DayReportWindow(this);
    m_dayReport->showReport(m_dayRun->report());
    m_dayReport->show();
    m_dayReport->raise();
}

DayReportWindow *MainWindow::dayReportWindow() const
{
    return m_dayReport;
}

void MainWindow::showTrayNotice(const QString &title, const QString &text)
{
    if (m_trayNoticeHook) {
        m_trayNoticeHook(title, text);
        return;
    }
    m_debugTrace.addLine(title + u": "_s + text);
    if (m_trayIcon->isVisible())
        m_trayIcon->showMessage(title, text, QSystemTrayIcon::Warning);
}

void MainWindow::lookAtTheClock()
{
    // The day's run waits for its pages with the events running: the look after it catches up.
    if (m_dayStarting || m_dayRun->isRunning())
        return;
    const QDateTime now = m_clock->now();
    RunCommand([&] {
        const DaySettings settings = readDaySettings();
        StoreQuery query(store());
        if (!m_schedule.lastLook().isValid()) {
            const QDateTime lastSeen =
                QDateTime::fromString(GetParameter(query, DayLastTimedParameter), lastTimedFormat);
            for (const QDateTime &missed : m_schedule.begin(settings.times, lastSeen, now)) {
                if (settings.scheduled)
                    m_debugTrace.addLine(u"定时一键发货 "_s + missed.toString(lastTimedFormat) +
                                         u" 未执行: 当时程序没有运行"_s);
            }
        } else {
            m_schedule.look(settings.times, now);
        }
        if (!settings.scheduled)
            m_schedule.takeDue();
        // Once a minute at most: the minute is what the next start compares.
        if (const QString minute = now.toString(lastTimedFormat); minute != m_lastLookWritten) {
            PutParameter(query, DayLastTimedParameter, minute);
            m_lastLookWritten = minute;
        }
    });
    m_orderLists->model(Side::Sold)->deadlinesMoved();
    if (!m_lastDeadlineCheck.isValid() || m_lastDeadlineCheck.secsTo(now) >= deadlineCheckSeconds)
        checkDeadlines();
    // A finished run's notice gives way to a timed run as to any command; one whose closing
    // settles the posts of a login by hand waits for the seller.
    if (m_schedule.isDue() && !m_reconcileAfterLogin)
        closeFinishedPanel();
    // A timed run waits until no run is under way and no dialog is open.
    if (m_schedule.isDue() && dayRunCanStart() && !QApplication::activeModalWidget()) {
        m_schedule.takeDue();
        runDay(DayRun::Start::Scheduled);
    }
}

void MainWindow::checkDeadlines()
{
    m_lastDeadlineCheck = m_clock->now();
    const OrderListModel &sold = *m_orderLists->model(Side::Sold);
    const QStringList near =
        DayRun::ordersNearDeadline(sold.rows(), sold.shipDeadline(), m_lastDeadlineCheck);
    if (!near.isEmpty())
        showTrayNotice(QString::fromUtf8(DayRun::nearDeadlineResult),
                       u"订单 "_s + near.join(u", "_s));
}

bool MainWindow::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (ProgramClosing::isClosing() || waited.elapsed() > timeoutMs)
            return false;
        DelayWithMessages(20);
    }
    return true;
}

// ----- The steps ------------------------------------------------------------------------------

DaySteps::LoginResult MainWindow::logIn(const DayAccount &account)
{
    QComboBox *box = pane(account.side).accounts;
    const int index = box->findText(account.name, Qt::MatchFixedString);
    if (index < 0)
        return {LoginEnd::Stopped, u"帐号不在帐号列表中"_s};
    {
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(index);
    }
    readChosenAccounts();
    MarketplaceLogin &login = *m_browsers->marketplaceLogin;
    // A side shown signed in is shown signed out first, so that the button logs in.
    if (account.side == Side::Bought)
        login.ReLogin_Source();
    else
        login.ReLogin_Object();
    m_progress.hide();

    std::optional<LoginResult> result;
    const QMetaObject::Connection signedIn =
        connect(&login, &MarketplaceLogin::signedIn, this, [&result, &account](Side side) {
            if (side == account.side)
                result = LoginResult{LoginEnd::SignedIn, {}};
        });
    const QMetaObject::Connection stopped = connect(
        &login, &MarketplaceLogin::loginStopped, this, [&result](Side, const QString &reason) {
            result = LoginResult{LoginEnd::Stopped, reason};
        });
    const QMetaObject::Connection cancelled =
        connect(&m_progress, &ProgressPanel::cancelled, this, [&result] {
            result = LoginResult{LoginEnd::Cancelled, {}};
        });
    const auto disconnectAll = qScopeGuard([&] {
        disconnect(signedIn);
        disconnect(stopped);
        disconnect(cancelled);
    });
    RunCommand([&] { MainWindow::logIn(account.side); });
    if (!result && !login.isLoggingIn())
        result = LoginResult{LoginEnd::Stopped, u"未能开始登录"_s};
    if (!waitUntil([&result] { return result.has_value(); }, loginWaitMs))
        result = LoginResult{ProgramClosing::isClosing() ? LoginEnd::Cancelled : LoginEnd::Stopped,
                             u"登录超时"_s};
    if (result->end == LoginEnd::SignedIn) {
        // The batch settles the posts left open before it plans.
        m_reconcileAfterLogin = false;
    } else {
        // The login's page is left for another time, behind the panes.
        if (m_loginPanel)
            m_loginPanel->lower();
    }
    m_progress.hide();
    return *result;
}

void MainWindow::logOut(Side side)
{
    if (side == Side::Bought)
        m_browsers->marketplaceLogin->ReLogin_Source();
    else
        m_browsers->marketplaceLogin->ReLogin_Object();
}

RunOutcome MainWindow::download(Side side)
{
    m_progress.hide();
    std::optional<RunOutcome> ended;
    const QMetaObject::Connection connection =
        connect(m_downloadRun.get(), &OrderDownloadRun::ended, this,
                [&ended](const RunOutcome &outcome) { ended = outcome; });
    // A login that the download asked for again and that stopped leaves the download waiting.
    const QMetaObject::Connection loginStopped =
        connect(m_browsers->marketplaceLogin.get(), &MarketplaceLogin::loginStopped, this,
                [this, &ended](Side, const QString &reason) {
                    m_login.resumeAfterLogin = 0;
                    ended = RunOutcome{RunOutcome::Ending::Failed,
                                       Notice::warning(u"重新登录没有成功: "_s + reason)};
                });
    const auto disconnectAll = qScopeGuard([&] {
        disconnect(connection);
        disconnect(loginStopped);
    });
    downloadOrders(side);
    if (!ended && !m_downloadTimer.isActive() && !m_downloadRun->isUnderWay())
        return {RunOutcome::Ending::NotStarted, Notice::warning(u"下载未能开始"_s)};
    if (!waitUntil([&ended] { return ended.has_value(); }, runWaitMs))
        return {RunOutcome::Ending::Cancelled, {}};
    return *ended;
}

RunOutcome MainWindow::refresh(Side side)
{
    m_progress.hide();
    return m_orderLists->RefreshData(side);
}

OrderListModel &MainWindow::soldList()
{
    return *m_orderLists->model(Side::Sold);
}

RunOutcome MainWindow::shipTicked()
{
    m_progress.hide();
    m_dayShipping = true;
    const auto done = qScopeGuard([this] { m_dayShipping = false; });
    startBatchShipping();
    waitUntil([this] { return !m_batchShipping->isRunning() && !m_shippingTimer.isActive(); },
              runWaitMs);
    return m_batchShipping->outcome();
}

QList<PlannedShipment> MainWindow::plannedShipments()
{
    return m_batchShipping->plan();
}

void MainWindow::stopShipping()
{
    m_progress.cancel();
}

void MainWindow::showCaption(const QString &caption)
{
    m_progress.ShowProcessPanel(Side::Sold);
    m_progress.setCaption(caption);
    m_progress.show();
}
