#pragma once

#include "app/appcontext.h"
#include "app/boxprompts.h"
#include "app/dayrun.h"
#include "app/daysettings.h"
#include "app/platform/floatingpointstate.h"
#include "base/debugtrace.h"
#include "base/logincontext.h"
#include "base/progresspanel.h"
#include "base/side.h"
#include "exchange/orderimport.h"
#include "orders/tradestatus.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <array>
#include <memory>
#include <vector>

class AccountRegistry;
class BatchShippingRun;
class CheckPane;
class Clock;
class DayReportWindow;
class ConsignDriver;
class DataModule;
class DraggablePanel;
struct MainWindowBrowsers;
class OrderDownloadRun;
class MarqueeLabel;
class OrderLists;
class ParcelTracking;
class ProcessPanelWidget;
class QAbstractItemView;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QSystemTrayIcon;
class QToolButton;
class QTreeView;
struct ReconcileReport;
class Store;
class TipsLine;
class WindowMemory;
class AboutBox;
class AccountAdminWindow;
class ConfigDialog;
class CourierRules;
struct MenuDefinition;
struct PaneFilter;

// The dialogs created hidden at start-up and reused for the whole run, and the couriers' waybill
// rules read once with them.
struct ShellDialogs
{
    AccountAdminWindow *accountAdmin = nullptr;
    ConfigDialog *config = nullptr;
    QDialog *logistics = nullptr;               // the logistics company list
    const CourierRules *courierRules = nullptr; // none are checked without them
};

// The main window: both order panes with their toolbars and filter bars, every command of the
// program, the progress panel, the debug memo and the tray icon. It owns the progress panel with
// the cancel flag, the debug trace and the login context that the subsystems share. The commands
// that must not start while the progress panel shows test it first. Its object name and those of
// its controls are the established ones that operator scripts and tests find them by.
class MainWindow : public QMainWindow, private DaySteps
{
    Q_OBJECT

public:
    MainWindow(const AppContext &context, DataModule &data, ShellDialogs dialogs,
               QWidget *parent = nullptr);
    ~MainWindow() override;

    [[nodiscard]] const AppContext &appContext() const { return m_context; }
    [[nodiscard]] DataModule &dataModule() const { return m_data; }
    [[nodiscard]] Store &store() const;
    [[nodiscard]] ProgressPanel &progressPanel() { return m_progress; }
    [[nodiscard]] DebugTrace &debugTrace() { return m_debugTrace; }
    [[nodiscard]] LoginContext &loginContext() { return m_login; }

    // What the subsystems fill: the two order lists and the four browser panels by object name.
    [[nodiscard]] QTreeView *orderList(Side side) const { return pane(side).list; }
    // The lists' rows, selections and commands behind the two views.
    [[nodiscard]] OrderLists &orderLists() const { return *m_orderLists; }
    [[nodiscard]] QWidget *browserPanel(const QString &objectName) const;
    // The four browsers in those panels and the marketplace login (mainwindowbrowsers.cpp).
    [[nodiscard]] MainWindowBrowsers &browsers() const { return *m_browsers; }

    // The stored (enciphered) password text of the account at `index` of the side's account box;
    // empty for an index without an account.
    [[nodiscard]] QString storedPasswordAt(Side side, int index) const;

    // At a start without any account: the account window, which says what the accounts are for.
    void welcomeWithoutAccounts();
    // Shows the window as the seller left it; at the first start over the whole screen, up to a
    // screen 1920 wide, else 1600 x 1000 in the screen's middle.
    void showAtStart();
    // What the program remembers of its windows in this data folder.
    [[nodiscard]] WindowMemory &windowMemory() const { return *m_windowMemory; }

    // Whether the first show's start-up load has run (the tray menu is attached then).
    [[nodiscard]] bool startupLoadDone() const { return m_startupLoadDone; }
    // The error that stopped the first show from applying the settings; empty when none did.
    [[nodiscard]] const QString &startError() const { return m_startError; }

    // The day's run ("一键发货", mainwindowday.cpp): started by hand, or by the schedule.
    void runDay(DayRun::Start start);
    [[nodiscard]] DayRun &dayRun() const { return *m_dayRun; }
    // The clock the schedule and the shipping deadlines read (the system's unless a test sets
    // its own, which must outlive the window).
    void setClock(const Clock &clock);
    // Where the tray's notices of the day's run and the deadlines go, instead of the tray icon.
    void setTrayNoticeHook(DayRun::Notifier hook) { m_trayNoticeHook = std::move(hook); }
    // The minute's look at the clock: a timed run that is due starts, the deadlines move on, and
    // every 30 minutes the orders near their deadline are named.
    void lookAtTheClock();
    // Names the paid orders under the warning time that cannot ship, in the tray.
    void checkDeadlines();
    [[nodiscard]] DayReportWindow *dayReportWindow() const;

signals:
    void refreshRequested(Side side);
    void startupLoadFinished();
    // The window was closed: the program is to end (the program's entry ends it).
    void programEndRequested(int exitCode);
    // "在线升级" was confirmed: the updater is to start once the program has ended its work.
    void updaterRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The widgets of one pane that the commands read.
    struct Pane
    {
        QWidget *panel = nullptr;
        QWidget *toolbar = nullptr;
        QComboBox *accounts = nullptr;
        QDateEdit *from = nullptr;
        QDateEdit *to = nullptr;
        std::array<QCheckBox *, std::tuple_size_v<StatusBoxes>> statusBoxes{};
        QCheckBox *fullDownload = nullptr;
        QLineEdit *keyword = nullptr;
        QTreeView *list = nullptr;
        QLabel *total = nullptr;
        QMenu *popupMenu = nullptr;
    };
    [[nodiscard]] Pane &pane(Side side) { return m_panes.at(SideNumber(side)); }
    [[nodiscard]] const Pane &pane(Side side) const { return m_panes.at(SideNumber(side)); }

    // The menus, from their table (mainwindowmenus.cpp).
    void buildMenus();
    // The pop-up menu of a list and the drop-down menus of its toolbar.
    [[nodiscard]] std::vector<MenuDefinition> paneMenus(Side side);
    // Layout (mainwindowlayout.cpp): either pane from its names (panenames.h).
    QWidget *buildPane(Side side);
    QWidget *buildFilterBar(Side side, QWidget *parent);
    // The sold pane's association box and ignore-errors box.
    void addShippingControls(QWidget *toolbar, QWidget *secondRow);
    void buildBrowserPanels(QWidget *clientArea);
    void buildBrowsers();
    // The download run of both panes (mainwindowdownload.cpp).
    void buildDownloadRun();
    // Batch shipping (mainwindowshipping.cpp).
    void buildShipping();
    // Settles the posts of the sell account left without an outcome by an earlier run, at a sell
    // login; returns the orders whose outcome is still unknown.
    ReconcileReport settleOpenShipments();
    void reconcileShipments();
    // Starts the reconciliation a sell login asked for once the progress panel is closed.
    void reconcileOncePanelCloses();
    void buildStatusBar();
    void buildTrayIcon();
    void buildTimers();
    void applyStyle();
    // The order lists behind the two views (mainwindowlists.cpp).
    void wireOrderLists();
    [[nodiscard]] PaneFilter paneFilter(Side side) const;
    // The check pane shows the sold list's current row.
    void showCheckedRow();

    // Start-up.
    void applyContext();
    void applyStartSettings();
    void runStartupLoad();
    void fillMissingMatchKeys();
    void startStoreCheck();
    void showTips();
    void positionProcessPanel(Side side);
    // The progress panel's button: cancels what runs, or closes a finished run's notice.
    void progressButtonClicked();
    // Closes a finished run's notice, so that the command clicked while it shows runs.
    void closeFinishedPanel();
    // Gives `window`, opened over this one, a progress panel of its own in front of it.
    ProcessPanelWidget *showProgressOver(QWidget *window);
    void showDebugMemo(bool visible);
    void toggleDebugMemo();
    [[nodiscard]] bool processPanelShows() const { return m_progress.isVisible(); }
    void restoreFromTray();

    // Accounts and the sold pane's settings.
    // Fills both account boxes from the store and chooses the saved accounts.
    void loadAccounts();
    // Recomputes the current account texts from the account boxes.
    void readChosenAccounts();
    // The operator chose an account in the side's box.
    void chooseAccount(Side side);
    void manageAccounts();
    void openSettings();
    void changeAssociationMode();
    void applyIgnoreShippingErrors();

    // Shell menu commands.
    void toggleBoughtPane();
    void showCourierList();
    void installSqlCeDriver();
    void upgradeOnline();
    void showAbout();
    void cancelProgress();

    // Login, download and batch shipping.
    void logIn(Side side);
    void downloadOrders(Side side);
    void stepDownload();
    void startBatchShipping();
    void stepShipping();
    void showShipmentJournal();
    void showRefundDesk();
    void showParcelWatch(); // "物流跟踪"
    void showProfit();      // "经营概况"
    // Today's shipped and waiting orders and profit in the status bar.
    void updateDayGlance();
    // The day's run (mainwindowday.cpp).
    void buildDayRun();
    // No day's run is starting or under way, nor any other run, shown or not.
    [[nodiscard]] bool dayRunCanStart() const;
    void showDayReport();
    void showTrayNotice(const QString &title, const QString &text);
    [[nodiscard]] std::vector<DayAccount> dayAccounts() const;
    [[nodiscard]] DaySettings readDaySettings();
    // Waits with the events running until `done`, the program's closing or `timeoutMs`; false
    // unless `done`.
    bool waitUntil(const std::function<bool()> &done, int timeoutMs);
    // The steps the day's run takes (DaySteps).
    [[nodiscard]] LoginResult logIn(const DayAccount &account) override;
    void logOut(Side side) override;
    [[nodiscard]] RunOutcome download(Side side) override;
    [[nodiscard]] RunOutcome refresh(Side side) override;
    [[nodiscard]] OrderListModel &soldList() override;
    [[nodiscard]] RunOutcome shipTicked() override;
    [[nodiscard]] QList<PlannedShipment> plannedShipments() override;
    void stopShipping() override;
    void showCaption(const QString &caption) override;
    void refreshTracks(); // "刷新物流"
    void importCourierBaseData();

    // List commands. A refresh goes through refreshRequested, which the order lists listen to.
    void refreshList(Side side);
    // Exports a list's rows, proposing a file name that starts with `prefix`.
    void exportList(Side side, const QString &prefix);
    // Copies one cell of the highlighted rows of a list.
    void copyCells(Side side, int cell);
    void importOrders(Side side, OrderImport::Mode mode);

    const AppContext &m_context;
    DataModule &m_data;
    ShellDialogs m_dialogs;
    std::unique_ptr<AccountRegistry> m_accounts;
    std::unique_ptr<WindowMemory> m_windowMemory;
    FloatingPointGuard m_floatingPoint;

    ProgressPanel m_progress;
    DebugTrace m_debugTrace;
    LoginContext m_login;
    bool m_firstShowDone = false;
    bool m_startupLoadDone = false;
    bool m_reconcileAfterLogin = false; // a sell login waits for its panel to close
    QString m_startError;

    QTimer m_startupLoadTimer;
    QTimer m_tipsTimer;
    QTimer m_downloadTimer;
    QTimer m_shippingTimer;
    QTimer m_clockTimer; // _TimerDay: the minute's look at the clock

    std::array<Pane, 2> m_panes{}; // by SideNumber
    QComboBox *m_associationMode = nullptr;
    QCheckBox *m_ignoreShippingErrors = nullptr;
    QCheckBox *m_debugDetail = nullptr;
    QToolButton *m_checkPaneButton = nullptr;
    CheckPane *m_checkPane = nullptr;
    OrderLists *m_orderLists = nullptr;
    QPlainTextEdit *m_debugMemo = nullptr;
    ProcessPanelWidget *m_processPanel = nullptr;
    Side m_processPanelSide = Side::Sold; // the pane the panel was last placed over
    DraggablePanel *m_loginPanel = nullptr;
    QList<QWidget *> m_browserPanels;
    QAction *m_importCourierBaseData = nullptr;
    QMenu *m_trayMenu = nullptr;
    QHash<QString, QMenu *> m_menus; // every menu of the table by object name
    QSystemTrayIcon *m_trayIcon = nullptr;
    QLabel *m_versionStatus = nullptr;
    QLabel *m_dayGlance = nullptr;
    MarqueeLabel *m_tipsMarquee = nullptr;
    TipsLine *m_tips = nullptr;
    QPointer<AboutBox> m_about;
    // The day's run: its own boxes for the seller's question (never diverted), the clock, the
    // schedule and the report.
    BoxPrompts m_sellerPrompts;
    const Clock *m_clock = nullptr;
    std::unique_ptr<DayRun> m_dayRun;
    DaySchedule m_schedule;
    QDateTime m_lastDeadlineCheck;
    QString m_lastLookWritten; // the minute of the last look the store holds
    DayRun::Notifier m_trayNoticeHook;
    QPointer<DayReportWindow> m_dayReport;
    bool m_dayStarting = false; // from the click to the run's start
    bool m_dayShipping = false; // the batch steps for the day's run
    // Last, so the browsers go before the state they report to.
    std::unique_ptr<MainWindowBrowsers> m_browsers;
    std::unique_ptr<OrderDownloadRun> m_downloadRun;  // goes before the browsers it drives
    std::unique_ptr<ParcelTracking> m_parcelTracking; // reads in the detail browser
    // The consign driver works in the send browser, so it and its run go first.
    std::unique_ptr<ConsignDriver> m_consignDriver;
    std::unique_ptr<BatchShippingRun> m_batchShipping;
};
