#include "app/mainwindow.h"

#include "app/aboutbox.h"
#include "app/accountadminwindow.h"
#include "app/artwork.h"
#include "app/configdialog.h"
#include "app/datamodule.h"
#include "app/mainwindowbrowsers.h"
#include "app/parceltracking.h"
#include "app/platform/registerdll.h"
#include "app/platform/shellopen.h"
#include "app/processpanelwidget.h"
#include "app/startsettings.h"
#include "app/tipsline.h"
#include "app/windowmemory.h"
#include "base/busyregistry.h"
#include "base/messagebox.h"
#include "download/orderdownloadrun.h"
#include "shipping/batchshipping.h"
#include "shipping/consigndriver.h"
#include "store/accountregistry.h"
#include "store/datafolder.h"
#include "store/matchkeystore.h"
#include "store/parameters.h"
#include "store/store.h"
#include "store/storequery.h"
#include "textutil/apperror.h"
#include "textutil/programclosing.h"
#include "textutil/textutil.h"
#include "views/orderlists.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTreeView>
#include <QVBoxLayout>

#include <utility>

MainWindow::MainWindow(const AppContext &context, DataModule &data, ShellDialogs dialogs,
                       QWidget *parent)
    : QMainWindow(parent)
    , m_context(context)
    , m_data(data)
    , m_dialogs(dialogs)
    , m_accounts(std::make_unique<AccountRegistry>(data.store(), data.keys()))
    , m_windowMemory(std::make_unique<WindowMemory>(context.dataFolder))
{
    setObjectName(QStringLiteral("TfrmMain"));
    setWindowIcon(ApplicationIcon());
    resize(1024, 690);
    m_windowMemory->makeActive();

    buildTimers();
    buildMenus();

    auto *clientArea = new QWidget(this);
    clientArea->setObjectName(QStringLiteral("_ClientArea"));
    auto *layout = new QVBoxLayout(clientArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0); // no gap through which the browser panels behind could show
    layout->addWidget(buildPane(Side::Bought));
    layout->addWidget(buildPane(Side::Sold), 1);
    m_debugMemo = new QPlainTextEdit(clientArea);
    m_debugMemo->setObjectName(QStringLiteral("_Debug"));
    m_debugMemo->setReadOnly(true);
    m_debugMemo->setFixedHeight(51);
    m_debugMemo->setPlainText(m_debugTrace.lines().join(u'\n'));
    m_debugMemo->setVisible(false);
    layout->addWidget(m_debugMemo);
    setCentralWidget(clientArea);
    buildBrowserPanels(clientArea);
    wireOrderLists();
    buildBrowsers();
    buildDownloadRun();
    buildShipping();
    buildDayRun();

    m_processPanel = new ProcessPanelWidget(m_progress, clientArea);
    connect(m_processPanel->cancelButton(), &QPushButton::clicked, this,
            &MainWindow::progressButtonClicked);
    connect(&m_progress, &ProgressPanel::placementRequested, this,
            &MainWindow::positionProcessPanel);
    // A panel grown with its text stays centred over its pane.
    connect(m_processPanel, &ProcessPanelWidget::resized, this,
            [this] { positionProcessPanel(m_processPanelSide); });

    connect(&m_debugTrace, &DebugTrace::lineAdded, m_debugMemo, &QPlainTextEdit::appendPlainText);
    connect(&m_debugTrace, &DebugTrace::visibilityChanged, this, &MainWindow::showDebugMemo);

    buildStatusBar();
    updateDayGlance();
    m_tips = new TipsLine(m_context, data.settings().tipsServiceBase, this);
    BusyRegistry::addSource(m_tips, QStringLiteral("tips fetch"),
                            [tips = m_tips] { return tips->isFetching(); });
    buildTrayIcon();
    applyContext();
    applyStyle();
}

MainWindow::~MainWindow() = default;

Store &MainWindow::store() const
{
    return m_data.store();
}

QWidget *MainWindow::browserPanel(const QString &objectName) const
{
    for (QWidget *panel : m_browserPanels) {
        if (panel->objectName() == objectName)
            return panel;
    }
    return nullptr;
}

void MainWindow::applyContext()
{
    m_versionStatus->setText(QStringLiteral("版本:") + m_context.versionText);
    setWindowTitle(m_context.appTitle + QStringLiteral(" V") + m_context.versionText.left(3));
    m_trayIcon->setToolTip(m_context.appTitle + QStringLiteral(" V") + m_context.versionText);
}

// ----- Start-up -------------------------------------------------------------------------------

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_firstShowDone)
        return;
    m_firstShowDone = true;
    for (QWidget *panel : std::as_const(m_browserPanels))
        panel->lower();
    try {
        applyStartSettings();
    } catch (const AppError &error) {
        // The start-up reports it once the window is shown, and ends the program.
        m_startError = error.message();
        return;
    }
    m_startupLoadTimer.start();
    m_tipsTimer.start();
}

void MainWindow::applyStartSettings()
{
    StoreQuery query(store());
    const StartSettings settings = StartSettings::read(query);
    const QDate today = QDate::currentDate();
    pane(Side::Bought).from->setDate(StartSettings::rangeStart(today, settings.boughtDaysBack));
    pane(Side::Bought).to->setDate(today);
    pane(Side::Sold).from->setDate(StartSettings::rangeStart(today, settings.soldDaysBack));
    pane(Side::Sold).to->setDate(today);
    m_associationMode->setCurrentIndex(settings.associationMode);
    if (settings.ignoreShippingErrors && !m_ignoreShippingErrors->isChecked()) {
        // Ticking the box is a change of state: its click handler runs as for the operator.
        m_ignoreShippingErrors->setChecked(true);
        applyIgnoreShippingErrors();
    }
}

void MainWindow::runStartupLoad()
{
    m_startupLoadTimer.stop();
    const BusyScope busy(QStringLiteral("start-up load"));
    m_trayIcon->setContextMenu(nullptr);
    RunCommand([this] { loadAccounts(); });
    RunCommand([this] { fillMissingMatchKeys(); });
    RunCommand([this] {
        m_orderLists->model(Side::Sold)->setShipDeadline(readDaySettings().deadline, m_clock);
    });
    refreshList(Side::Bought);
    refreshList(Side::Sold);
    m_trayIcon->setContextMenu(m_trayMenu);
    // The schedule and the deadlines from now on; the first look says what was missed.
    lookAtTheClock();
    m_clockTimer.start();
    m_startupLoadDone = true;
    startStoreCheck();
    emit startupLoadFinished();
}

// The check of the database file the opening left for later, now that the first screen shows.
// A damaged file says so as the start would have, and the program ends: nothing was written to it.
void MainWindow::startStoreCheck()
{
    store().startDeferredCheck(this, [this](const StoreCheckResult &result) {
        if (result.passed()) {
            m_debugTrace.addLine(
                QStringLiteral("数据库文件检查: 完好 (%1 ms)").arg(result.milliseconds));
            return;
        }
        const QString message =
            QStringLiteral("无法打开数据库文件 %1: %2")
                .arg(QDir::toNativeSeparators(store().filePath()), result.damage());
        m_debugTrace.addLine(message);
        MessageBox::error(message, QStringLiteral("错误"));
        emit programEndRequested(1);
    });
}

// Orders stored before the smart association existed get its keys once; a cancel leaves the rest
// for the next start.
void MainWindow::fillMissingMatchKeys()
{
    if (m_progress.isBusy() || !HasRowsWithoutMatchKeys(store()))
        return;
    m_progress.clearCancelRequested();
    m_progress.ShowProcessPanel(Side::Sold);
    const auto hidePanel = qScopeGuard([this] {
        m_progress.hide();
        m_progress.clearCancelRequested();
    });
    m_progress.setCaption(QStringLiteral("正在为智能匹配整理订单..."));
    m_progress.show();
    FillMatchKeys(store(), [this](int done, int total) {
        m_progress.setCaption(
            QStringLiteral("正在为智能匹配整理订单...(%1/%2)").arg(done).arg(total));
        DelayWithMessages(0);
        return !m_progress.cancelRequested();
    });
}

void MainWindow::showTips()
{
    m_tipsTimer.stop();
    m_tips->showTips(m_tipsMarquee);
}

void MainWindow::showAtStart()
{
    if (restoreGeometry(m_windowMemory->geometry(objectName()))) {
        show();
        return;
    }
    const QRect available = screen()->availableGeometry();
    if (available.width() <= 1920) {
        // Where no window manager maximises, the geometry does.
        setGeometry(available);
        showMaximized();
        return;
    }
    resize(1600, 1000);
    move(available.center() - QPoint(width() / 2, height() / 2));
    show();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    m_windowMemory->setGeometry(objectName(), saveGeometry());
    // Closing the main window always ends the program; nothing is asked. A run that waits in
    // the middle of its work unwinds as on a cancel once the program is closing.
    event->accept();
    m_trayIcon->hide();
    m_floatingPoint.restore();
    emit programEndRequested(0);
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Minimized, the window goes to the tray, but only where there is a tray to get it back.
    if (event->type() == QEvent::WindowStateChange && isMinimized() &&
        QSystemTrayIcon::isSystemTrayAvailable())
        QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
}

void MainWindow::restoreFromTray()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// ----- Progress panel, debug memo ---------------------------------------------------------------

void MainWindow::positionProcessPanel(Side side)
{
    m_processPanelSide = side;
    m_processPanel->move(
        ProgressPanel::placementOver(pane(side).panel->geometry(), m_processPanel->width()));
}

void MainWindow::cancelProgress()
{
    m_progress.cancel();
    m_login.resumeAfterLogin = 0;
}

void MainWindow::progressButtonClicked()
{
    if (!m_progress.isFinished())
        cancelProgress();
    else if (m_progress.isRunUnderWay())
        m_progress.hide(); // the run goes on; only its notice closes
    else
        closeFinishedPanel();
}

void MainWindow::closeFinishedPanel()
{
    // A run under way keeps its panel, and every other command out.
    if (!m_progress.isFinished() || m_progress.isRunUnderWay())
        return;
    // A sell login's settling of the posts left without an outcome waited for its notice to
    // close: it runs now, before the command that closed the notice.
    const bool settle = std::exchange(m_reconcileAfterLogin, false);
    m_progress.hide();
    if (settle)
        reconcileShipments();
}

ProcessPanelWidget *MainWindow::showProgressOver(QWidget *window)
{
    auto *panel = ProcessPanelWidget::overWindow(m_progress, window);
    connect(panel->cancelButton(), &QPushButton::clicked, this, &MainWindow::progressButtonClicked);
    return panel;
}

void MainWindow::toggleDebugMemo()
{
    m_debugTrace.setVisible(!m_debugTrace.isVisible());
}

void MainWindow::showDebugMemo(bool visible)
{
    m_debugMemo->setVisible(visible);
    m_debugDetail->setVisible(visible);
    m_importCourierBaseData->setVisible(visible);
}

// ----- Accounts -------------------------------------------------------------------------------

void MainWindow::loadAccounts()
{
    QComboBox *buyAccounts = pane(Side::Bought).accounts;
    QComboBox *sellAccounts = pane(Side::Sold).accounts;
    buyAccounts->clear();
    sellAccounts->clear();
    for (const Account &account : m_accounts->accountsInStoreOrder()) {
        if (account.kind == Account::Buy)
            buyAccounts->addItem(account.userName, account.storedPassword);
        else if (account.kind == Account::Sell)
            sellAccounts->addItem(account.userName, account.storedPassword);
    }
    StoreQuery query(store());
    const auto choose = [](QComboBox *box, const QString &saved) {
        const int index = box->findText(saved, Qt::MatchFixedString);
        box->setCurrentIndex(index >= 0 ? index : (box->count() > 0 ? 0 : -1));
    };
    choose(buyAccounts, GetParameter(query, LastBuyAccountParameter));
    choose(sellAccounts, GetParameter(query, LastSellAccountParameter));
    readChosenAccounts();
}

void MainWindow::readChosenAccounts()
{
    const auto chosen = [this](Side side) {
        const QComboBox *box = pane(side).accounts;
        return box->count() > 0 && box->currentIndex() >= 0 ? TrimText(box->currentText())
                                                            : QString();
    };
    m_login.currentBuyAccount = chosen(Side::Bought);
    m_login.currentBuyAccountShort = LoginContext::shortAccountName(m_login.currentBuyAccount);
    m_login.currentSellAccount = chosen(Side::Sold);
    m_login.currentSellAccountShort = LoginContext::shortAccountName(m_login.currentSellAccount);
}

QString MainWindow::storedPasswordAt(Side side, int index) const
{
    const QComboBox *box = pane(side).accounts;
    return index >= 0 && index < box->count() ? box->itemData(index).toString() : QString();
}

void MainWindow::chooseAccount(Side side)
{
    readChosenAccounts();
    RunCommand([this, side] {
        StoreQuery query(store());
        if (side == Side::Bought)
            SetParameter(query, LastBuyAccountParameter, m_login.currentBuyAccount);
        else
            SetParameter(query, LastSellAccountParameter, m_login.currentSellAccount);
    });
    refreshList(side);
}

void MainWindow::manageAccounts()
{
    if (processPanelShows())
        return;
    if (m_dialogs.accountAdmin->isVisible()) {
        // Open already (at a first start): it comes to the front.
        m_dialogs.accountAdmin->raise();
        m_dialogs.accountAdmin->activateWindow();
        return;
    }
    m_dialogs.accountAdmin->exec();
    if (ProgramClosing::isClosing())
        return;
    RunCommand([this] { loadAccounts(); });
    refreshList(Side::Bought);
    refreshList(Side::Sold);
}

void MainWindow::welcomeWithoutAccounts()
{
    if (m_accounts->accountsInStoreOrder().empty())
        manageAccounts();
}

// ----- Settings, association mode, ignore-errors box --------------------------------------------

void MainWindow::openSettings()
{
    if (processPanelShows())
        return;
    m_dialogs.config->exec();
    if (ProgramClosing::isClosing())
        return;
    RunCommand([this] {
        m_orderLists->model(Side::Sold)->setShipDeadline(readDaySettings().deadline, m_clock);
    });
}

void MainWindow::changeAssociationMode()
{
    refreshList(Side::Sold);
    RunCommand([this] {
        StoreQuery query(store());
        SetParameter(query, AssociationModeParameter, m_associationMode->currentData().toString());
    });
}

void MainWindow::applyIgnoreShippingErrors()
{
    const bool ticked = m_ignoreShippingErrors->isChecked();
    QPalette palette = m_ignoreShippingErrors->palette();
    palette.setColor(QPalette::WindowText, ticked ? QColor(Qt::red) : QColor(Qt::black));
    m_ignoreShippingErrors->setPalette(palette);
    RunCommand([this, ticked] {
        StoreQuery query(store());
        SetParameter(query, IgnoreShippingErrorsParameter,
                     ticked ? QStringLiteral("1") : QStringLiteral("0"));
    });
}

// ----- Menu commands of the shell --------------------------------------------------------------

void MainWindow::toggleBoughtPane()
{
    Pane &bought = pane(Side::Bought);
    bought.toolbar->setVisible(bought.toolbar->isHidden());
    bought.panel->setVisible(bought.panel->isHidden());
}

void MainWindow::showCourierList()
{
    if (processPanelShows())
        return;
    if (m_dialogs.logistics)
        m_dialogs.logistics->exec();
}

void MainWindow::installSqlCeDriver()
{
    // Success is told only when the provider said so.
    if (!RegisterDll(m_context.programFolder + QStringLiteral("sqlceoledb30.dll"))) {
        MessageBox::warning(QStringLiteral("未能安装 SQL CE 驱动: 程序文件夹中没有可以注册的 "
                                           "sqlceoledb30.dll, 或者注册没有成功."));
        return;
    }
    MessageBox::information(QStringLiteral("成功安装 SQL CE 驱动,请重新运行") + m_context.appTitle +
                            QStringLiteral("."));
}

void MainWindow::upgradeOnline()
{
    if (m_context.dataFolder != m_context.programFolder) {
        // The updater could not replace programs this user may not write.
        MessageBox::information(DataFolder::updateRefusal(m_context.programFolder),
                                QStringLiteral("在线升级"));
        return;
    }
    if (!MessageBox::question(QStringLiteral("是否要执行在线升级?"), QStringLiteral("在线升级")))
        return;
    emit updaterRequested();
    close();
}

void MainWindow::showAbout()
{
    if (!m_about) {
        m_about =
            new AboutBox(m_context.appTitle, m_context.versionText, m_data.settings().makerHomePage,
                         m_data.settings().supportEmail, this);
    }
    m_about->exec();
}

// ----- Order lists, login ----------------------------------------------------------------------

void MainWindow::refreshList(Side side)
{
    emit refreshRequested(side);
}

void MainWindow::logIn(Side side)
{
    if (side == Side::Bought)
        m_browsers->marketplaceLogin->_LoginSourceClick();
    else
        m_browsers->marketplaceLogin->_LoginObjectClick();
}
