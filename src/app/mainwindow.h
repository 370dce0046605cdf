#pragma once

#include "app/appcontext.h"
#include "app/platform/floatingpointstate.h"
#include "base/debugtrace.h"
#include "base/logincontext.h"
#include "base/progresspanel.h"
#include "base/side.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <memory>

class AccountRegistry;
class BatchShippingRun;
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
class Store;
class TfrmAbout;
class TfrmAccountAdmin;
class TfrmConfig;
class TipsLine;
struct PaneFilter;

// The dialogs created hidden at start-up and reused for the whole run.
struct ShellDialogs
{
    TfrmAccountAdmin *accountAdmin = nullptr;
    TfrmConfig *config = nullptr;
    QDialog *logistics = nullptr; // the logistics company list
};

// The main window: both order panes with their toolbars and filter bars, every command of the
// program, the progress panel, the debug memo and the tray icon. It owns the progress panel with
// the cancel flag, the debug trace and the login context that the subsystems share. The commands
// that must not start while the progress panel shows test it first.
class TfrmMain : public QMainWindow
{
    Q_OBJECT

public:
    TfrmMain(const AppContext &context, DataModule &data, ShellDialogs dialogs,
             QWidget *parent = nullptr);
    ~TfrmMain() override;

    [[nodiscard]] const AppContext &appContext() const { return m_context; }
    [[nodiscard]] DataModule &dataModule() const { return m_data; }
    [[nodiscard]] Store &store() const;
    [[nodiscard]] ProgressPanel &progressPanel() { return m_progress; }
    [[nodiscard]] DebugTrace &debugTrace() { return m_debugTrace; }
    [[nodiscard]] LoginContext &loginContext() { return m_login; }

    // What the subsystems fill: the two order lists, the four browser panels
    // by object name, and the timers of the download and shipping runs.
    [[nodiscard]] QTreeView *orderList(Side side) const
    {
        return side == Side::Bought ? m_listSource : m_listObject;
    }
    // The lists' rows, selections and commands behind the two views.
    [[nodiscard]] OrderLists &orderLists() const { return *m_orderLists; }
    [[nodiscard]] QWidget *browserPanel(const QString &objectName) const;
    // The four browsers in those panels and the marketplace login (mainwindowbrowsers.cpp).
    [[nodiscard]] MainWindowBrowsers &browsers() const { return *m_browsers; }
    [[nodiscard]] QTimer &timerBizOrder() { return m_timerBizOrder; }
    [[nodiscard]] QTimer &timerBizOrderSend() { return m_timerBizOrderSend; }

    // The stored (enciphered) password text of the account at `index` of the side's account box;
    // empty for an index without an account.
    [[nodiscard]] QString storedPasswordAt(Side side, int index) const;

    // Places the progress panel over the side's pane; a value that names no side does nothing.
    void ShowProcessPanel(Side side);
    // Fills both account boxes from the store and chooses the saved accounts.
    void GetUserList();
    // Recomputes the current account texts from the account boxes.
    void GetLoginUserID_M();
    // Reloads one order list; the order lists listen to refreshRequested.
    void RefreshData(Side side);
    // Copies one cell of the highlighted rows of the bought or sold list (mainwindowexchange.cpp).
    void CopyText_Source(int cell);
    void CopyText_Object(int cell);
    // Imports a CSV file into the pane of a side: mode 0 replaces, 1 appends.
    void ImportData(Side pane, int mode);

    // Whether the first show's start-up load has run (the tray menu is attached then).
    [[nodiscard]] bool startupLoadDone() const { return m_startupLoadDone; }
    // The error that stopped the first show from applying the settings; empty when none did.
    [[nodiscard]] const QString &startError() const { return m_startError; }

signals:
    void refreshRequested(Side side);
    void startupLoadFinished();
    // The window was closed: the program is to end (the program's entry ends it).
    void programEndRequested(int exitCode);
    // "在线升级" was confirmed: the updater is to start once the program has ended its work.
    void updaterRequested();

public slots:
    // File, View, accounts, logistics, tools and help menus.
    void C1Click();
    void X1Click();
    void _ViewSourcePanelClick();
    void A1Click();
    void N50Click();
    void NImportEMSClick();
    void _ShipmentJournalClick();
    void _ParcelWatchClick(); // "物流跟踪"
    void C2Click();
    void _InstallSqlCeClick();
    void H1Click();
    void K1Click();
    void F1Click();
    void U1Click();
    void A2Click();
    void _ToggleDebugClick();

    // Account boxes, association mode, ignore-errors box.
    void _Users_SRCChange();
    void _Users_OBJChange();
    void _UniqidChange();
    void _IgnoreErrorClick();

    // Progress panel and login panel.
    void _CancelClick();
    void RzURLLabel1Click();

    // Timers.
    void TimerLoginTimer();
    void _TimerEncoderTimer();
    void _TimerBizOrderTimer();
    void _TimerBizOrderSendTimer();

    // Tray menu.
    void _TrayShowClick();
    void _TrayExitClick();

    // Login, download and batch shipping.
    void _LoginSourceClick();
    void _LoginObjectClick();
    void _GetOrders_SourceClick(Side downloadMode);
    void _SendClick();

    // List refresh and search.
    void _RefreshSourceClick();
    void _RefeshObjectClick();
    void _SourceSearchClick();
    void _ObjectSearchClick();

    // Bought list commands (toolbar drop-downs and popup menu).
    void N2Click();
    void N37Click();
    void N38Click();
    void N40Click();
    void N41Click();
    void MenuItem7Click();
    void N13Click();
    void T2Click();
    void R1Click();
    void _NCopyTextClick(int cell);
    void N3Click(int mode);
    void N45Click();
    void _exportClick();
    void _RefreshTracksClick(); // "刷新物流"

    // Column header clicks of the two lists.
    void _RzListViewSourceColumnClick(int column);
    void _RzListViewObjectColumnClick(int column);

    // Sold list commands.
    void MenuItem22Click();
    void MenuItem24Click();
    void MenuItem25Click();
    void MenuItem27Click();
    void MenuItem28Click();
    void N53Click();
    void MenuItem30Click();
    void MenuItem31Click();
    void MenuItem60Click();
    void MenuItem59Click();
    void MenuItem34Click(int cell);
    void MenuItem53Click(int mode);
    void MenuItem55Click();
    void RzToolButton5Click();
    void MenuItem57Click();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Layout (mainwindowlayout.cpp).
    // The menus, from their table (mainwindowmenus.cpp).
    void buildMenus();
    QWidget *buildSourcePane();
    QWidget *buildObjectPane();
    QWidget *buildFilterBar(const QString &prefix, const QString &keywordName,
                            const QString &searchName, QDateEdit *&from, QDateEdit *&to,
                            QLineEdit *&keyword, QToolButton *&search);
    void buildBrowserPanels(QWidget *clientArea);
    void buildBrowsers();
    // The download run of both panes (mainwindowdownload.cpp).
    void buildDownloadRun();
    // Batch shipping (mainwindowshipping.cpp).
    void buildShipping();
    // Settles the posts of the sell account left without an outcome by an earlier run, at a sell
    // login; returns the orders whose outcome is still unknown.
    QStringList settleOpenShipments();
    void reconcileShipments();
    // Starts the reconciliation a sell login asked for once the progress panel is closed.
    void reconcileOncePanelCloses();
    void buildStatusBar();
    void buildTrayIcon();
    void buildTimers();
    QToolButton *addToolButton(QWidget *toolbar, const QString &name, const QString &caption,
                               QMenu *menu = nullptr);
    void SetColor();
    // The order lists behind the two views (mainwindowlists.cpp).
    void wireOrderLists();
    [[nodiscard]] PaneFilter paneFilter(Side side) const;

    // Start-up.
    void applyContext();
    void applyStartSettings();
    void fillMissingMatchKeys();
    void positionProcessPanel(Side side);
    void showDebugMemo(bool visible);
    [[nodiscard]] bool processPanelShows() const { return m_progress.isVisible(); }
    void restoreFromTray();

    const AppContext &m_context;
    DataModule &m_data;
    ShellDialogs m_dialogs;
    std::unique_ptr<AccountRegistry> m_accounts;
    FloatingPointGuard m_floatingPoint;

    ProgressPanel m_progress;
    DebugTrace m_debugTrace;
    LoginContext m_login;
    bool m_firstShowDone = false;
    bool m_startupLoadDone = false;
    bool m_reconcileAfterLogin = false; // a sell login waits for its panel to close
    QString m_startError;

    QTimer m_timerLogin;
    QTimer m_timerEncoder;
    QTimer m_timerBizOrder;
    QTimer m_timerBizOrderSend;

    QWidget *m_panelSource = nullptr;
    QWidget *m_panelObject = nullptr;
    QWidget *m_sourceToolbar = nullptr;
    QComboBox *m_usersSource = nullptr;
    QComboBox *m_usersObject = nullptr;
    QComboBox *m_uniqid = nullptr;
    QCheckBox *m_ignoreError = nullptr;
    QCheckBox *m_debugDetail = nullptr;
    QDateEdit *m_sourceFrom = nullptr;
    QDateEdit *m_sourceTo = nullptr;
    QDateEdit *m_objectFrom = nullptr;
    QDateEdit *m_objectTo = nullptr;
    QTreeView *m_listSource = nullptr;
    QTreeView *m_listObject = nullptr;
    OrderLists *m_orderLists = nullptr;
    QPlainTextEdit *m_debugMemo = nullptr;
    ProcessPanelWidget *m_processPanel = nullptr;
    DraggablePanel *m_panelWebBrowserLogin = nullptr;
    QList<QWidget *> m_browserPanels;
    QAction *m_importLogistics = nullptr;
    QMenu *m_popupMenuSource = nullptr;
    QMenu *m_popupMenuObject = nullptr;
    QMenu *m_popupMenuTray = nullptr;
    QHash<QString, QMenu *> m_menus; // every menu of the table by object name
    QSystemTrayIcon *m_trayIcon = nullptr;
    QLabel *m_versionStatus = nullptr;
    MarqueeLabel *m_tipsMarquee = nullptr;
    TipsLine *m_tips = nullptr;
    QPointer<TfrmAbout> m_about;
    // Last, so the browsers go before the state they report to.
    std::unique_ptr<MainWindowBrowsers> m_browsers;
    std::unique_ptr<OrderDownloadRun> m_downloadRun;  // goes before the browsers it drives
    std::unique_ptr<ParcelTracking> m_parcelTracking; // reads in the detail browser
    // The consign driver works in the send browser, so it and its run go first.
    std::unique_ptr<ConsignDriver> m_consignDriver;
    std::unique_ptr<BatchShippingRun> m_batchShipping;
};
