#include "app/mainwindow.h"

#include "app/aboutbox.h"
#include "app/accountadminwindow.h"
#include "app/accountregistry.h"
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
#include "base/busyregistry.h"
#include "base/messagebox.h"
#include "download/orderdownloadrun.h"
#include "shipping/batchshipping.h"
#include "shipping/consigndriver.h"
#include "store/datafolder.h"
#include "store/matchkeystore.h"
#include "store/parameters.h"
#include "store/storequery.h"
#include "textutil/apperror.h"
#include "textutil/textutil.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QTreeView>
#include <QVBoxLayout>

TfrmMain::TfrmMain(const AppContext &context, DataModule &data, ShellDialogs dialogs,
                   QWidget *parent)
    : QMainWindow(parent)
    , m_context(context)
    , m_data(data)
    , m_dialogs(dialogs)
    , m_accounts(std::make_unique<AccountRegistry>(data.store(), data.keys()))
{
    setObjectName(QStringLiteral("TfrmMain"));
    setWindowIcon(ApplicationIcon());
    resize(1024, 690);

    buildTimers();
    buildMenus();

    auto *clientArea = new QWidget(this);
    clientArea->setObjectName(QStringLiteral("_ClientArea"));
    auto *layout = new QVBoxLayout(clientArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0); // no gap through which the browser panels behind could show
    layout->addWidget(buildSourcePane());
    layout->addWidget(buildObjectPane(), 1);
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

    m_processPanel = new ProcessPanelWidget(m_progress, clientArea);
    connect(m_processPanel->cancelButton(), &QPushButton::clicked, this, &TfrmMain::_CancelClick);
    connect(&m_progress, &ProgressPanel::placementRequested, this, &TfrmMain::positionProcessPanel);

    connect(&m_debugTrace, &DebugTrace::lineAdded, m_debugMemo, &QPlainTextEdit::appendPlainText);
    connect(&m_debugTrace, &DebugTrace::visibilityChanged, this, &TfrmMain::showDebugMemo);

    buildStatusBar();
    m_tips = new TipsLine(m_context, data.settings().tipsServiceBase, this);
    BusyRegistry::addSource(m_tips, QStringLiteral("tips fetch"),
                            [tips = m_tips] { return tips->isFetching(); });
    buildTrayIcon();
    applyContext();
    SetColor();
}

TfrmMain::~TfrmMain() = default;

Store &TfrmMain::store() const
{
    return m_data.store();
}

QWidget *TfrmMain::browserPanel(const QString &objectName) const
{
    for (QWidget *panel : m_browserPanels) {
        if (panel->objectName() == objectName)
            return panel;
    }
    return nullptr;
}

void TfrmMain::applyContext()
{
    m_versionStatus->setText(QStringLiteral("版本:") + m_context.versionText);
    setWindowTitle(m_context.appTitle + QStringLiteral(" V") + m_context.versionText.left(3));
    m_trayIcon->setToolTip(m_context.appTitle + QStringLiteral(" V") + m_context.versionText);
}

// ----- Start-up -------------------------------------------------------------------------------

void TfrmMain::showEvent(QShowEvent *event)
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
    m_timerLogin.start();
    m_timerEncoder.start();
}

void TfrmMain::applyStartSettings()
{
    StoreQuery query(store());
    const StartSettings settings = StartSettings::read(query);
    const QDate today = QDate::currentDate();
    m_sourceFrom->setDate(StartSettings::rangeStart(today, settings.boughtDaysBack));
    m_sourceTo->setDate(today);
    m_objectFrom->setDate(StartSettings::rangeStart(today, settings.soldDaysBack));
    m_objectTo->setDate(today);
    m_uniqid->setCurrentIndex(settings.associationMode);
    if (settings.ignoreShippingErrors && !m_ignoreError->isChecked()) {
        // Ticking the box is a change of state: its click handler runs as for the operator.
        m_ignoreError->setChecked(true);
        _IgnoreErrorClick();
    }
}

void TfrmMain::TimerLoginTimer()
{
    m_timerLogin.stop();
    const BusyScope busy(QStringLiteral("start-up load"));
    m_trayIcon->setContextMenu(nullptr);
    RunCommand([this] { GetUserList(); });
    RunCommand([this] { fillMissingMatchKeys(); });
    RefreshData(Side::Bought);
    RefreshData(Side::Sold);
    m_trayIcon->setContextMenu(m_popupMenuTray);
    m_startupLoadDone = true;
    emit startupLoadFinished();
}

// Orders stored before the smart association existed get its keys once; a cancel leaves the rest
// for the next start.
void TfrmMain::fillMissingMatchKeys()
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

void TfrmMain::_TimerEncoderTimer()
{
    m_timerEncoder.stop();
    m_tips->ShowTips(m_tipsMarquee);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // Closing the main window always ends the program; nothing is asked. A run that waits in
    // the middle of its work unwinds as on a cancel once the program is closing.
    event->accept();
    m_trayIcon->hide();
    m_floatingPoint.restore();
    emit programEndRequested(0);
}

void TfrmMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Minimized, the window goes to the tray, but only where there is a tray to get it back.
    if (event->type() == QEvent::WindowStateChange && isMinimized() &&
        QSystemTrayIcon::isSystemTrayAvailable())
        QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
}

void TfrmMain::restoreFromTray()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TfrmMain::_TrayShowClick()
{
    restoreFromTray();
}

void TfrmMain::_TrayExitClick()
{
    close();
}

// ----- Progress panel, debug memo ---------------------------------------------------------------

void TfrmMain::ShowProcessPanel(Side side)
{
    m_progress.ShowProcessPanel(side);
}

void TfrmMain::positionProcessPanel(Side side)
{
    const QWidget *pane = side == Side::Bought ? m_panelSource : m_panelObject;
    m_processPanel->move(ProgressPanel::placementOver(pane->geometry(), m_processPanel->width()));
}

void TfrmMain::_CancelClick()
{
    m_progress.cancel();
    m_login.resumeAfterLogin = 0;
}

void TfrmMain::_ToggleDebugClick()
{
    m_debugTrace.setVisible(!m_debugTrace.isVisible());
}

void TfrmMain::showDebugMemo(bool visible)
{
    m_debugMemo->setVisible(visible);
    m_debugDetail->setVisible(visible);
    m_importLogistics->setVisible(visible);
}

void TfrmMain::RzURLLabel1Click()
{
    m_browsers->marketplaceLogin->RzURLLabel1Click();
}

// ----- Accounts -------------------------------------------------------------------------------

void TfrmMain::GetUserList()
{
    m_usersSource->clear();
    m_usersObject->clear();
    for (const Account &account : m_accounts->accountsInStoreOrder()) {
        if (account.kind == Account::Buy)
            m_usersSource->addItem(account.userName, account.storedPassword);
        else if (account.kind == Account::Sell)
            m_usersObject->addItem(account.userName, account.storedPassword);
    }
    StoreQuery query(store());
    const auto choose = [](QComboBox *box, const QString &saved) {
        const int index = box->findText(saved, Qt::MatchFixedString);
        box->setCurrentIndex(index >= 0 ? index : (box->count() > 0 ? 0 : -1));
    };
    choose(m_usersSource, GetParameter(query, LastBuyAccountParameter));
    choose(m_usersObject, GetParameter(query, LastSellAccountParameter));
    GetLoginUserID_M();
}

void TfrmMain::GetLoginUserID_M()
{
    const auto chosen = [](const QComboBox *box) {
        return box->count() > 0 && box->currentIndex() >= 0 ? TrimText(box->currentText())
                                                            : QString();
    };
    m_login.currentBuyAccount = chosen(m_usersSource);
    m_login.currentBuyAccountShort = LoginContext::shortAccountName(m_login.currentBuyAccount);
    m_login.currentSellAccount = chosen(m_usersObject);
    m_login.currentSellAccountShort = LoginContext::shortAccountName(m_login.currentSellAccount);
}

QString TfrmMain::storedPasswordAt(Side side, int index) const
{
    const QComboBox *box = side == Side::Bought ? m_usersSource : m_usersObject;
    return index >= 0 && index < box->count() ? box->itemData(index).toString() : QString();
}

void TfrmMain::_Users_SRCChange()
{
    GetLoginUserID_M();
    RunCommand([this] {
        StoreQuery query(store());
        SetParameter(query, LastBuyAccountParameter, m_login.currentBuyAccount);
    });
    RefreshData(Side::Bought);
}

void TfrmMain::_Users_OBJChange()
{
    GetLoginUserID_M();
    RunCommand([this] {
        StoreQuery query(store());
        SetParameter(query, LastSellAccountParameter, m_login.currentSellAccount);
    });
    RefreshData(Side::Sold);
}

void TfrmMain::A1Click()
{
    if (processPanelShows())
        return;
    m_dialogs.accountAdmin->exec();
    RunCommand([this] { GetUserList(); });
    RefreshData(Side::Bought);
    RefreshData(Side::Sold);
}

// ----- Settings, association mode, ignore-errors box --------------------------------------------

void TfrmMain::C1Click()
{
    if (processPanelShows())
        return;
    m_dialogs.config->exec();
}

void TfrmMain::_UniqidChange()
{
    RefreshData(Side::Sold);
    RunCommand([this] {
        StoreQuery query(store());
        SetParameter(query, AssociationModeParameter, m_uniqid->currentData().toString());
    });
}

void TfrmMain::_IgnoreErrorClick()
{
    const bool ticked = m_ignoreError->isChecked();
    QPalette palette = m_ignoreError->palette();
    palette.setColor(QPalette::WindowText, ticked ? QColor(Qt::red) : QColor(Qt::black));
    m_ignoreError->setPalette(palette);
    RunCommand([this, ticked] {
        StoreQuery query(store());
        SetParameter(query, IgnoreShippingErrorsParameter,
                     ticked ? QStringLiteral("1") : QStringLiteral("0"));
    });
}

// ----- Menu commands of the shell --------------------------------------------------------------

void TfrmMain::X1Click()
{
    close();
}

void TfrmMain::_ViewSourcePanelClick()
{
    m_sourceToolbar->setVisible(m_sourceToolbar->isHidden());
    m_panelSource->setVisible(m_panelSource->isHidden());
}

void TfrmMain::N50Click()
{
    if (processPanelShows())
        return;
    if (m_dialogs.logistics)
        m_dialogs.logistics->exec();
}

void TfrmMain::C2Click()
{
    StartCalculator();
}

void TfrmMain::_InstallSqlCeClick()
{
    RegisterDll(m_context.programFolder + QStringLiteral("sqlceoledb30.dll"));
    MessageBox::information(QStringLiteral("成功安装 SQL CE 驱动,请重新运行") + m_context.appTitle +
                            QStringLiteral("."));
}

void TfrmMain::H1Click()
{
    OpenWithSystem(QUrl(m_data.settings().onlineHelpPage));
}

void TfrmMain::K1Click()
{
    OpenWithSystem(QUrl(m_data.settings().makerHomePage));
}

void TfrmMain::F1Click()
{
    OpenWithSystem(QUrl(QStringLiteral("mailto:") + m_data.settings().supportEmail));
}

void TfrmMain::U1Click()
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

void TfrmMain::A2Click()
{
    if (!m_about) {
        m_about =
            new TfrmAbout(m_context.appTitle, m_context.versionText,
                          m_data.settings().makerHomePage, m_data.settings().supportEmail, this);
    }
    m_about->exec();
}

// ----- Order lists
// --------------------------------------------------------------------------------

void TfrmMain::RefreshData(Side side)
{
    emit refreshRequested(side);
}

void TfrmMain::_RefreshSourceClick()
{
    RefreshData(Side::Bought);
}

void TfrmMain::_RefeshObjectClick()
{
    RefreshData(Side::Sold);
}

void TfrmMain::_SourceSearchClick()
{
    RefreshData(Side::Bought);
}

void TfrmMain::_ObjectSearchClick()
{
    RefreshData(Side::Sold);
}

// ----- Commands of the other subsystems, wired as they are built
// ----------------------------------

void TfrmMain::_LoginSourceClick()
{
    m_browsers->marketplaceLogin->_LoginSourceClick();
}

void TfrmMain::_LoginObjectClick()
{
    m_browsers->marketplaceLogin->_LoginObjectClick();
}
