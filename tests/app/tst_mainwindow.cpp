#include "app/accountadminwindow.h"
#include "app/accounteditdialog.h"
#include "app/configdialog.h"
#include "app/datamodule.h"
#include "app/daysettings.h"
#include "app/logisticswindow.h"
#include "app/mainwindow.h"
#include "app/platform/registerdll.h"
#include "app/startup.h"
#include "store/accountregistry.h"
#include "store/buildsettings.h"
#include "store/parameters.h"
#include "store/storequery.h"
#include "support/mainwindowstart.h"
#include "support/programfolder.h"
#include "support/promptrecorder.h"
#include "textutil/apperror.h"
#include "textutil/courierrules.h"
#include "textutil/keymaterial.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cfenv>

using namespace Qt::StringLiterals;

// The real main window and its dialogs, offscreen, on a fresh database in a program folder of
// its own.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void captionAndVersion_data();
    void captionAndVersion();
    void startupLoadRunsAfterTheWindowShows();
    void fileCheckAfterTheFirstScreenGoesToTheDebugMemo();
    void errorWhileShowingEndsTheProgram();
    void brokenCourierRulesSaidOnceAtStart_data();
    void brokenCourierRulesSaidOnceAtStart();
    void courierRulesReadOnceAtStart();
    void commandsDoNothingWhilePanelShows_data();
    void commandsDoNothingWhilePanelShows();
    void windowsOverTheMainWindowShowTheProgressInFront_data();
    void windowsOverTheMainWindowShowTheProgressInFront();
    void commandsCloseAFinishedNotice_data();
    void commandsCloseAFinishedNotice();
    void finishedNoticeClosesWithoutACancel();
    void updaterStillAsksWhilePanelShows();
    void updaterIsLeftToTheProgramsEnd();
    void generalErrorCarriesTheProgramTitle();
    void cancelHidesPanelAndSetsFlag();
    void processPanelPlacement_data();
    void processPanelPlacement();
    void viewCommandRestoresToolbarAndPane();
    void browserPanelsStayBehindThePanes();
    void ctrlAltIFlipsDebugMemo();
    void floatingPointNeverTrapsWhileWindowExists();
    void aboutBoxShowsVersionAndClosesOnClick();
    void installingTheProviderOnlyReports();
    void settingGivenTwiceRefusesTheStart();

    void firstStartWithoutAccountsOpensTheAccountWindow();
    void accountRoundTripThroughDialogs();
    void sameNameOncePerKind_data();
    void sameNameOncePerKind();
    void nameWithQuoteStoredUnchanged();
    void deletingThreeAccountsAsksWithTheirNumber();
    void accountBoxesChooseSavedAccount_data();
    void accountBoxesChooseSavedAccount();
    void accountChangeSavesSettingAndRefreshes();

    void settingsSavedAndAppliedAtNextStart();
    void daySettingsThroughTheConfigDialog();
    void malformedStartSettingsUseDefaults_data();
    void malformedStartSettingsUseDefaults();
    void ignoreErrorsSettingAtStart_data();
    void ignoreErrorsSettingAtStart();

private:
    // Creates the data module and dialogs of a start in the test's program folder.
    void startProgram(const QString &versionText = u"4.0.1.0"_s);
    // Creates and shows the main window and waits for its start-up load.
    MainWindow *openMainWindow();
    [[nodiscard]] Store &store() const { return m_startup->dataModule()->store(); }
    [[nodiscard]] AccountRegistry registry() const
    {
        return AccountRegistry(store(), m_startup->dataModule()->keys());
    }
    void addAccount(int kind, const QString &name, const QString &password = u"pw"_s);
    [[nodiscard]] QString parameter(int key) const;
    void setParameter(int key, const QString &value);
    template<typename T>
    [[nodiscard]] T *child(QObject *window, const QString &name) const
    {
        T *found = window->findChild<T *>(name);
        if (!found)
            qFatal("no child %s", qPrintable(name));
        return found;
    }

    std::unique_ptr<TestProgramFolder> m_folder;
    AppContext m_context;
    std::unique_ptr<Startup> m_startup;
    std::unique_ptr<PromptRecorder> m_prompts;
};

void TestMainWindow::init()
{
    m_folder = std::make_unique<TestProgramFolder>();
    QVERIFY(m_folder->isValid());
    m_prompts = std::make_unique<PromptRecorder>();
    startProgram();
}

void TestMainWindow::cleanup()
{
    m_startup.reset();
    const QStringList unexpected = m_prompts->unexpected;
    m_prompts.reset();
    m_folder.reset();
    QCOMPARE(unexpected, QStringList());
}

void TestMainWindow::startProgram(const QString &versionText)
{
    m_startup.reset();
    m_context = AppContext::forProgramFolder(m_folder->path());
    m_context.versionText = versionText;
    m_startup = std::make_unique<Startup>(m_context);
    QVERIFY(m_startup->openDataModule());
}

MainWindow *TestMainWindow::openMainWindow()
{
    m_startup->createMainWindow();
    MainWindow *window = m_startup->mainWindow();
    if (!WaitForStartupLoad(*window))
        qFatal("the start-up load did not run");
    return window;
}

void TestMainWindow::addAccount(int kind, const QString &name, const QString &password)
{
    StoreAccount(store(), m_startup->dataModule()->keys(), kind, name, password);
}

QString TestMainWindow::parameter(int key) const
{
    StoreQuery query(store());
    return GetParameter(query, key);
}

void TestMainWindow::setParameter(int key, const QString &value)
{
    StoreQuery query(store());
    SetParameter(query, key, value);
}

// ----- Start-up, panel, view
// ----------------------------------------------------------------------

void TestMainWindow::captionAndVersion_data()
{
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("versionPane");
    QTest::addColumn<QString>("trayHint");

    QTest::newRow("4.0.1.0 shows its first three characters")
        << u"4.0.1.0"_s << u"Tellum淘宝批量发货助手 V4.0"_s << u"版本:4.0.1.0"_s
        << u"Tellum淘宝批量发货助手 V4.0.1.0"_s;
    QTest::newRow("10.2.0.0 keeps the point")
        << u"10.2.0.0"_s << u"Tellum淘宝批量发货助手 V10."_s << u"版本:10.2.0.0"_s
        << u"Tellum淘宝批量发货助手 V10.2.0.0"_s;
    QTest::newRow("no version block") << u"0"_s << u"Tellum淘宝批量发货助手 V0"_s << u"版本:0"_s
                                      << u"Tellum淘宝批量发货助手 V0"_s;
}

void TestMainWindow::captionAndVersion()
{
    QFETCH(QString, versionText);
    QFETCH(QString, caption);
    QFETCH(QString, versionPane);
    QFETCH(QString, trayHint);
    startProgram(versionText);
    MainWindow *window = openMainWindow();
    QCOMPARE(window->windowTitle(), caption);
    QCOMPARE(child<QLabel>(window, u"_VersionStatus"_s)->text(), versionPane);
    QCOMPARE(child<QSystemTrayIcon>(window, u"RzTrayIcon"_s)->toolTip(), trayHint);
}

void TestMainWindow::startupLoadRunsAfterTheWindowShows()
{
    addAccount(Account::Buy, u"buyer01"_s);
    m_startup->createMainWindow();
    MainWindow *window = m_startup->mainWindow();
    auto *tray = child<QSystemTrayIcon>(window, u"RzTrayIcon"_s);
    auto *buyBox = child<QComboBox>(window, u"_Users_SRC"_s);

    // Shown, but not loaded yet: no accounts and no tray menu.
    QVERIFY(window->isVisible());
    QVERIFY(!window->startupLoadDone());
    QCOMPARE(buyBox->count(), 0);
    QCOMPARE(tray->contextMenu(), nullptr);

    QList<QPair<int, int>> refreshes; // side, accounts in the buy box at that moment
    connect(window, &MainWindow::refreshRequested, this, [&](Side side) {
        refreshes.append({SideNumber(side), buyBox->count()});
    });
    QSignalSpy loaded(window, &MainWindow::startupLoadFinished);
    QVERIFY(loaded.wait(10000));

    const QList<QPair<int, int>> expected{{0, 1}, {1, 1}};
    QCOMPARE(refreshes, expected);
    QCOMPARE(tray->contextMenu(), child<QMenu>(window, u"_PopupMenuTray"_s));
    QCOMPARE(window->loginContext().currentBuyAccount, u"buyer01"_s);
    // Both sides start signed out.
    QCOMPARE(child<QToolButton>(window, u"_LoginSource"_s)->text(), u"登录"_s);
    QVERIFY(!child<QToolButton>(window, u"_GetOrders_Source"_s)->isEnabled());
    QVERIFY(!child<QToolButton>(window, u"_GetOrders_Object"_s)->isEnabled());
    QVERIFY(!child<QToolButton>(window, u"_Send"_s)->isEnabled());
}

// The second start after a clean end: the database file is checked beside the window once its
// first screen shows, and only the debug memo hears of a file that is whole.
void TestMainWindow::fileCheckAfterTheFirstScreenGoesToTheDebugMemo()
{
    startProgram();
    MainWindow *window = openMainWindow();
    QTRY_VERIFY(std::any_of(
        window->debugTrace().lines().cbegin(), window->debugTrace().lines().cend(),
        [](const QString &line) { return line.startsWith(u"数据库文件检查: 完好 ("_s); }));
}

void TestMainWindow::errorWhileShowingEndsTheProgram()
{
    StoreQuery query(store());
    query.AddSqlLine(u"drop table _parameter"_s);
    query.ExecuteStatement();
    QSignalSpy ended(m_startup.get(), &Startup::programEndRequested);
    m_prompts->answers.enqueue(MessageBox::Ok);

    m_startup->createMainWindow();

    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().first().toInt(), 1);
    QCOMPARE(m_prompts->shown.size(), 1);
    QCOMPARE(m_prompts->shown.first().caption, u"错误"_s);
    QCOMPARE(m_prompts->shown.first().icon, MessageBox::Critical);
    QVERIFY(m_prompts->shown.first().text.contains(u"_parameter"_s));
    QVERIFY(!m_startup->mainWindow()->startupLoadDone());
}

void TestMainWindow::brokenCourierRulesSaidOnceAtStart_data()
{
    QTest::addColumn<QByteArray>("rules"); // no file when null
    QTest::addColumn<QString>("problem");

    QTest::newRow("missing") << QByteArray() << u"couriers.json 无法打开: "_s;
    QTest::newRow("cut short") << R"({"couriers": [{"names": ["中通快递"], "patterns": ["7)"_ba
                               << u"couriers.json 无法读取: "_s;
    QTest::newRow("invalid JSON") << R"({"couriers": [{"names": ["中通快递"],}]})"_ba
                                  << u"couriers.json 无法读取: "_s;
    QTest::newRow("a pattern that fits anything")
        << R"({"couriers": [{"names": ["中通快递"], "patterns": [".*"]}]})"_ba
        << u"couriers.json 中通快递: 规则 .* 什么单号都符合, 连 X 也符合, 改用程序自带的规则"_s;
    QTest::newRow("a name given twice")
        << R"({"couriers": [{"names": ["中通快递"], "patterns": ["7[3-68]\\d{12}"]},
                            {"names": ["中通快递"], "patterns": ["7\\d{13}"]}]})"_ba
        << u"couriers.json 中通快递: 名称 中通快递 在前面已有规则, 这一条不用"_s;
}

void TestMainWindow::brokenCourierRulesSaidOnceAtStart()
{
    QFETCH(QByteArray, rules);
    QFETCH(QString, problem);

    const QString path = m_folder->filePath(u"couriers.json"_s);
    QFile file(path);
    if (rules.isNull()) {
        QVERIFY(file.remove());
    } else {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(rules), rules.size());
        file.close();
    }
    startProgram();
    m_prompts->answers.enqueue(MessageBox::Ok);
    MainWindow *window = openMainWindow();

    // One box before the main window, naming the file and why it was not used.
    QCOMPARE(m_prompts->shown.size(), 1);
    const MessageRequest &box = m_prompts->shown.first();
    QCOMPARE(box.caption, u"运单号规则"_s);
    QCOMPARE(box.icon, MessageBox::Warning);
    QVERIFY2(box.text.startsWith(m_folder->path()) && box.text.contains(problem),
             qPrintable(box.text));
    // A misfit is still held: the program's own 中通 rules stand in.
    const CourierRules &used = m_startup->courierRules();
    QCOMPARE(used.check(u"中通快递"_s, u"7361055558288"_s).verdict,
             WaybillCheck::Verdict::Mismatch);
    QCOMPARE(used.check(u"中通快递"_s, u"73610555582883"_s).verdict, WaybillCheck::Verdict::Fits);
    // The courier list and the debug memo say the same.
    const auto *listed = child<QLabel>(m_startup->logistics(), u"_RulesProblems"_s);
    QCOMPARE(listed->text(), used.problemSummary());
    QVERIFY(!listed->isHidden());
    for (const QString &line : used.problems())
        QVERIFY(window->debugTrace().lines().contains(u"ERR:"_s + line));

    // Once a start: the window's own commands show no box of it.
    window->close();
    QCOMPARE(m_prompts->shown.size(), 1);
}

void TestMainWindow::courierRulesReadOnceAtStart()
{
    // The dialogs read the rules; the main window uses what they read, not the file again.
    QVERIFY(QFile::remove(m_folder->filePath(u"couriers.json"_s)));
    MainWindow *window = openMainWindow();
    QVERIFY(m_prompts->shown.isEmpty());
    QCOMPARE(m_startup->courierRules().ruleCount(u"测试快递"_s), 1);
    QCOMPARE(m_startup->courierRules().ruleCount(u"中通快递"_s), 0);
    QVERIFY(child<QLabel>(m_startup->logistics(), u"_RulesProblems"_s)->isHidden());
    QVERIFY(window->debugTrace().lines().filter(u"couriers.json"_s).isEmpty());
}

void TestMainWindow::commandsDoNothingWhilePanelShows_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("settings 配置(&C)..") << u"C1"_s;
    QTest::newRow("account manager 账号管理(&A)...") << u"A1"_s;
    QTest::newRow("courier list 快递公司列表(&L)") << u"N50"_s;
}

void TestMainWindow::commandsDoNothingWhilePanelShows()
{
    QFETCH(QString, action);
    MainWindow *window = openMainWindow();
    QAction *command = child<QAction>(window, action);

    QVERIFY(runModal([&] { command->trigger(); }, [](QWidget *) {}));

    window->progressPanel().show();
    QVERIFY(!runModal([&] { command->trigger(); }, [](QWidget *) {}));
}

void TestMainWindow::windowsOverTheMainWindowShowTheProgressInFront_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("window");
    QTest::newRow("物流跟踪") << u"_ParcelWatch"_s << u"TfrmParcelWatch"_s;
    QTest::newRow("退款处理") << u"_RefundDesk"_s << u"TfrmRefunds"_s;
    QTest::newRow("经营概况") << u"_Profit"_s << u"TfrmProfit"_s;
}

// What runs while a window is open over the main window (读取物流 in 物流跟踪) shows its panel in
// front of that window, not behind it over the main window.
void TestMainWindow::windowsOverTheMainWindowShowTheProgressInFront()
{
    QFETCH(QString, command);
    QFETCH(QString, window);
    MainWindow *main = openMainWindow();
    ProgressPanel &progress = main->progressPanel();
    bool inFront = false;
    const auto look = [&](QWidget *over) {
        progress.setCaption(u"正在读取物流...(1/3)"_s);
        progress.show();
        QApplication::processEvents();
        const auto *panel = over->findChild<QWidget *>(u"_ProcessPanel"_s);
        inFront = panel && panel->isVisible() && panel->parentWidget() == over &&
                  over->childAt(panel->geometry().center()) != nullptr &&
                  (over->childAt(panel->geometry().center()) == panel ||
                   panel->isAncestorOf(over->childAt(panel->geometry().center())));
        progress.hide();
    };
    if (command == u"_ParcelWatch"_s) {
        // It shows beside the main window, not over it modally.
        child<QAction>(main, command)->trigger();
        auto *watch = qobject_cast<QWidget *>(main->findChild<QDialog *>(window));
        QVERIFY(watch && watch->isVisible());
        look(watch);
        watch->close();
    } else {
        QVERIFY(runModal([&] { child<QAction>(main, command)->trigger(); },
                         [&](QWidget *over) {
                             QCOMPARE(over->objectName(), window);
                             look(over);
                         }));
    }
    QVERIFY(inFront);
}

void TestMainWindow::commandsCloseAFinishedNotice_data()
{
    commandsDoNothingWhilePanelShows_data();
}

void TestMainWindow::commandsCloseAFinishedNotice()
{
    QFETCH(QString, action);
    MainWindow *window = openMainWindow();
    QAction *command = child<QAction>(window, action);
    ProgressPanel &panel = window->progressPanel();
    panel.show();
    panel.finish(u"登录成功.(buyer01)"_s);
    QVERIFY(panel.isFinished());
    QVERIFY(!panel.isBusy());

    // The notice closes and the command runs: no dead click.
    QVERIFY(runModal([&] { command->trigger(); }, [](QWidget *) {}));
    QVERIFY(!panel.isVisible());
    QVERIFY(!child<QWidget>(window, u"_ProcessPanel"_s)->isVisible());
    QVERIFY(!panel.cancelRequested());

    // A run at work still keeps the command out, as does a run under way.
    panel.show();
    QVERIFY(!runModal([&] { command->trigger(); }, [](QWidget *) {}));
    panel.hide();
    panel.setRunUnderWay(u"batch shipping"_s, true);
    panel.show();
    panel.finish(u"done"_s);
    QVERIFY(panel.isBusy());
    QVERIFY(!runModal([&] { command->trigger(); }, [](QWidget *) {}));
    panel.setRunUnderWay(u"batch shipping"_s, false);
}

void TestMainWindow::finishedNoticeClosesWithoutACancel()
{
    MainWindow *window = openMainWindow();
    ProgressPanel &panel = window->progressPanel();
    auto *button = child<QPushButton>(window, u"_Cancel"_s);
    panel.show();
    QCOMPARE(button->text(), u"取消"_s);
    panel.finish(u"登录成功.(buyer01)"_s);
    QCOMPARE(button->text(), u"关闭"_s);
    QCOMPARE(child<QLabel>(window, u"_lblCaption"_s)->text(), u"登录成功.(buyer01)"_s);

    button->click();
    QVERIFY(!panel.isVisible());
    QVERIFY(!panel.isFinished());
    QVERIFY(!panel.cancelRequested());
    // The next run's panel is a working one again.
    panel.show();
    QCOMPARE(button->text(), u"取消"_s);
    panel.hide();
}

void TestMainWindow::updaterStillAsksWhilePanelShows()
{
    MainWindow *window = openMainWindow();
    window->progressPanel().show();
    m_prompts->answers.enqueue(MessageBox::No);
    child<QAction>(window, u"U1"_s)->trigger();
    QCOMPARE(m_prompts->shown.size(), 1);
    QCOMPARE(m_prompts->shown.first().text, u"是否要执行在线升级?"_s);
    QCOMPARE(m_prompts->shown.first().caption, u"在线升级"_s);
    QVERIFY(window->isVisible());
}

void TestMainWindow::updaterIsLeftToTheProgramsEnd()
{
    MainWindow *window = openMainWindow();
    QSignalSpy updater(window, &MainWindow::updaterRequested);
    QSignalSpy end(window, &MainWindow::programEndRequested);
    m_prompts->answers.enqueue(MessageBox::No);
    child<QAction>(window, u"U1"_s)->trigger();
    QVERIFY(updater.isEmpty());
    QVERIFY(end.isEmpty());

    // Confirmed, the window only asks for the updater and closes; the program's entry starts
    // the updater once everything has ended.
    m_prompts->answers.enqueue(MessageBox::Yes);
    child<QAction>(window, u"U1"_s)->trigger();
    QCOMPARE(updater.size(), 1);
    QCOMPARE(end.size(), 1);
    QCOMPARE(end.first().first().toInt(), 0);
    QVERIFY(!window->isVisible());
}

void TestMainWindow::generalErrorCarriesTheProgramTitle()
{
    MessageBox::setProgramTitle(u"Tellum淘宝批量发货助手"_s);
    m_prompts->answers.enqueue(MessageBox::Ok);
    RunCommand([] { throw AppError(u"语句失败"_s); });
    MessageBox::setProgramTitle({});
    QCOMPARE(m_prompts->shown.size(), 1);
    QCOMPARE(m_prompts->shown.first().caption, u"Tellum淘宝批量发货助手"_s);
    QCOMPARE(m_prompts->shown.first().icon, MessageBox::Critical);
    // The title is not the application's display name, which would end every window title.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
}

void TestMainWindow::cancelHidesPanelAndSetsFlag()
{
    MainWindow *window = openMainWindow();
    ProgressPanel &panel = window->progressPanel();
    auto *panelWidget = child<QWidget>(window, u"_ProcessPanel"_s);
    QVERIFY(!panelWidget->isVisible());
    // The start-up load's list refreshes leave their caption.
    QCOMPARE(child<QLabel>(window, u"_lblCaption"_s)->text(), u"正在读取数据中，请稍候..."_s);

    panel.setCaption(u"登录成功.(buyer01)"_s);
    panel.show();
    window->loginContext().resumeAfterLogin = 1;
    QVERIFY(panelWidget->isVisible());
    QCOMPARE(child<QLabel>(window, u"_lblCaption"_s)->text(), u"登录成功.(buyer01)"_s);
    QVERIFY(!panel.cancelRequested());

    child<QPushButton>(window, u"_Cancel"_s)->click();
    QVERIFY(!panelWidget->isVisible());
    QVERIFY(!panel.isVisible());
    QVERIFY(panel.cancelRequested());
    QCOMPARE(window->loginContext().resumeAfterLogin, 0);

    // The flag stays until a run clears it.
    panel.show();
    QVERIFY(panel.cancelRequested());
    panel.clearCancelRequested();
    QVERIFY(!panel.cancelRequested());
}

void TestMainWindow::processPanelPlacement_data()
{
    QTest::addColumn<QRect>("pane");
    QTest::addColumn<QPoint>("expected");
    // Panel width 370: left = width / 2 - 185, top = height / 2 + top - 10, halves to even.
    QTest::newRow("even sizes") << QRect(0, 0, 1000, 300) << QPoint(315, 140);
    QTest::newRow("height half rounds down to even") << QRect(0, 20, 800, 313) << QPoint(215, 166);
    QTest::newRow("height half rounds up to even") << QRect(0, 0, 800, 315) << QPoint(215, 148);
    QTest::newRow("width half rounds to even") << QRect(0, 0, 1001, 300) << QPoint(316, 140);
    QTest::newRow("width half rounds down to even") << QRect(0, 0, 1003, 300) << QPoint(316, 140);
    QTest::newRow("pane narrower than the panel") << QRect(0, 0, 300, 100) << QPoint(-35, 40);
}

void TestMainWindow::processPanelPlacement()
{
    QFETCH(QRect, pane);
    QFETCH(QPoint, expected);
    QCOMPARE(ProgressPanel::placementOver(pane, 370), expected);
}

void TestMainWindow::viewCommandRestoresToolbarAndPane()
{
    MainWindow *window = openMainWindow();
    auto *pane = child<QWidget>(window, u"_PanelSource"_s);
    auto *toolbar = child<QWidget>(window, u"_SourceToolbar"_s);
    auto *view = child<QAction>(window, u"_ViewSourcePanel"_s);
    QCOMPARE(view->text(), u"显示/隐藏[已买到的宝贝]面板"_s);

    // The panel goes over the bought pane, then a side that is neither leaves it where it is.
    window->progressPanel().ShowProcessPanel(Side::Bought);
    auto *panelWidget = child<QWidget>(window, u"_ProcessPanel"_s);
    const QPoint overBoughtPane = ProgressPanel::placementOver(pane->geometry(), 370);
    QCOMPARE(panelWidget->pos(), overBoughtPane);
    window->progressPanel().ShowProcessPanel(static_cast<Side>(2));
    QCOMPARE(panelWidget->pos(), overBoughtPane);

    view->trigger();
    QVERIFY(pane->isHidden());
    QVERIFY(toolbar->isHidden());
    view->trigger();
    QVERIFY(pane->isVisible());
    QVERIFY(toolbar->isVisible());
}

void TestMainWindow::browserPanelsStayBehindThePanes()
{
    MainWindow *window = openMainWindow();
    for (const QString &name : {u"_PanelWebBrowserSource"_s, u"_PanelWebBrowserLogin"_s,
                                u"_PanelWebBrowserGet"_s, u"_PanelWebBrowserSend"_s}) {
        QWidget *panel = window->browserPanel(name);
        QVERIFY(panel);
        QVERIFY(panel->isVisible());
        for (const QPoint &corner : {panel->rect().topLeft(), panel->rect().topRight(),
                                     panel->rect().center(), panel->rect().bottomLeft()}) {
            const QWidget *shown = window->childAt(panel->mapTo(window, corner));
            QVERIFY2(shown && shown != panel && !panel->isAncestorOf(shown), qPrintable(name));
        }
    }
}

void TestMainWindow::ctrlAltIFlipsDebugMemo()
{
    MainWindow *window = openMainWindow();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    auto *memo = child<QPlainTextEdit>(window, u"_Debug"_s);
    auto *detail = child<QCheckBox>(window, u"_DebugDetail"_s);
    auto *importItem = child<QAction>(window, u"NImportEMS"_s);
    QCOMPARE(memo->toPlainText(), u"_Debug"_s);
    QCOMPARE(detail->text(), u"调试时,显示源代码"_s);
    QVERIFY(!memo->isVisible());
    QVERIFY(!detail->isVisible());
    QVERIFY(!importItem->isVisible());

    QTest::keyClick(window, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(memo->isVisible());
    QVERIFY(detail->isVisible());
    QVERIFY(importItem->isVisible());
    QVERIFY(window->debugTrace().isVisible());

    window->debugTrace().addLine(u"ERR:select 1"_s);
    QCOMPARE(memo->toPlainText(), u"_Debug\nERR:select 1"_s);
    detail->click();
    QVERIFY(window->debugTrace().isDetailTicked());

    QTest::keyClick(window, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(!memo->isVisible());
    QVERIFY(!detail->isVisible());
    QVERIFY(!importItem->isVisible());
}

void TestMainWindow::floatingPointNeverTrapsWhileWindowExists()
{
#if defined(__GLIBC__) && (defined(__x86_64__) || defined(__i386__))
    feenableexcept(FE_DIVBYZERO);
    m_startup->createMainWindow();
    MainWindow *window = m_startup->mainWindow();
    const int trapsWhileOpen = fegetexcept();
    volatile double zero = 0.0;
    const double quotient = 1.0 / zero;
    window->close();
    const int trapsAfterClose = fegetexcept();
    fedisableexcept(FE_ALL_EXCEPT);
    QCOMPARE(trapsWhileOpen, 0);
    QVERIFY(std::isinf(quotient));
    QCOMPARE(trapsAfterClose, FE_DIVBYZERO);
#else
    QSKIP("floating-point traps are switched on only with glibc on x86");
#endif
}

void TestMainWindow::aboutBoxShowsVersionAndClosesOnClick()
{
    MainWindow *window = openMainWindow();
    QPointer<QWidget> firstBox;
    for (int show = 0; show < 2; ++show) {
        QVERIFY(runModal([&] { child<QAction>(window, u"A2"_s)->trigger(); },
                         [&](QWidget *about) {
                             QCOMPARE(about->objectName(), u"TfrmAbout"_s);
                             QVERIFY(about->windowFlags().testFlag(Qt::FramelessWindowHint));
                             auto *version = child<QLabel>(about, u"_Version"_s);
                             QCOMPARE(version->text(), u"版本：4.0.1.0"_s);
                             if (firstBox)
                                 QCOMPARE(about, firstBox.data()); // created once, shown again
                             firstBox = about;
                             QTest::mouseClick(version, Qt::LeftButton);
                             QVERIFY(!about->isVisible());
                         }));
    }
}

void TestMainWindow::installingTheProviderOnlyReports()
{
    // Neither a missing file nor a file that is no library is reported, nor taken for a success.
    QVERIFY(!RegisterDll(m_folder->filePath(u"sqlceoledb30.dll"_s)));
    QVERIFY(!RegisterDll(m_folder->filePath(u"dorrik.ini"_s)));
    QVERIFY(m_prompts->shown.isEmpty());

    // The store is never SQL CE: the command is not offered, and run all the same it says that
    // nothing was installed.
    MainWindow *window = openMainWindow();
    QAction *install = child<QAction>(window, u"_InstallSqlCe"_s);
    QCOMPARE(install->text(), u"安装 SQLCE 动态库(dll) ...  "_s);
    QVERIFY(!install->isVisible());
    m_prompts->answers.enqueue(MessageBox::Ok);
    install->trigger();
    QCOMPARE(m_prompts->shown.size(), 1);
    QCOMPARE(
        m_prompts->shown.first().text,
        u"未能安装 SQL CE 驱动: 程序文件夹中没有可以注册的 sqlceoledb30.dll, 或者注册没有成功."_s);
    QCOMPARE(m_prompts->shown.first().icon, MessageBox::Warning);
}

// A second storeConnection, a password in it, behind the first: the start stops with a box that
// names the key and not the value.
void TestMainWindow::settingGivenTwiceRefusesTheStart()
{
    m_startup.reset();
    QFile ini(m_context.dataFolder + QLatin1String(BuildSettings::fileName));
    QVERIFY(ini.open(QIODevice::Append));
    ini.write("\nstoreBackend=postgresql\nstoreConnection=host=127.0.0.1 dbname=shop user=packer\n"
              "storeConnection=host=127.0.0.1 dbname=shop user=packer password=secret\n");
    ini.close();
    m_prompts->answers.enqueue(MessageBox::Ok);

    m_startup = std::make_unique<Startup>(m_context);
    QVERIFY(!m_startup->openDataModule());
    QCOMPARE(m_prompts->shown.size(), 1);
    QCOMPARE(m_prompts->shown.first().caption, u"错误"_s);
    QCOMPARE(m_prompts->shown.first().icon, MessageBox::Critical);
    const QString text = m_prompts->shown.first().text;
    QVERIFY2(text.contains(u"设置 storeConnection 无效: 写了两次"_s), qPrintable(text));
    QVERIFY(!text.contains(u"secret"_s));
    QVERIFY(!m_startup->dataModule());
}

// ----- Accounts ----------------------------------------------------------------------------------

void TestMainWindow::firstStartWithoutAccountsOpensTheAccountWindow()
{
    MainWindow *window = openMainWindow();
    QString title;
    QString hint;
    QVERIFY(runModal([&] { window->welcomeWithoutAccounts(); },
                     [&](QWidget *modal) {
                         title = modal->windowTitle();
                         const auto *line = modal->findChild<QLabel *>(u"_AccountHint"_s);
                         if (line && line->isVisible())
                             hint = line->text();
                         // The menu command meanwhile brings it to the front, no second one.
                         child<QAction>(window, u"A1"_s)->trigger();
                     }));
    QCOMPARE(title, u"淘宝帐号管理"_s);
    QCOMPARE(hint, u"还没有淘宝帐号: 请添加买号 (向供货商下单, 下载\"已买到的宝贝\") 和卖号 "
                   u"(卖给顾客, 下载\"已卖出的宝贝\"并发货)."_s);

    // With an account there is nothing to welcome, and the list says nothing more.
    addAccount(Account::Sell, u"seller01"_s);
    QVERIFY(!runModal([&] { window->welcomeWithoutAccounts(); }, [](QWidget *) {}));
    bool hintShown = true;
    QVERIFY(runModal([&] { child<QAction>(window, u"A1"_s)->trigger(); },
                     [&](QWidget *modal) {
                         hintShown = modal->findChild<QLabel *>(u"_AccountHint"_s)->isVisible();
                     }));
    QVERIFY(!hintShown);
}

void TestMainWindow::accountRoundTripThroughDialogs()
{
    MainWindow *window = openMainWindow();
    const QString placeholder = QLatin1String(AccountRegistry::passwordPlaceholder);
    QString storedAfterAdd;
    QString storedAfterKeep;

    const bool shown = runModal(
        [&] { child<QAction>(window, u"A1"_s)->trigger(); },
        [&](QWidget *admin) {
            QCOMPARE(admin->windowTitle(), u"淘宝帐号管理"_s);
            auto *list = child<QTreeView>(admin, u"_RzListView"_s);

            // Add.
            QVERIFY(
                runModal([&] { child<QToolButton>(admin, u"_AddAccount"_s)->click(); },
                         [&](QWidget *editor) {
                             QCOMPARE(editor->windowTitle(), u"添加淘宝帐号"_s);
                             child<QComboBox>(editor, u"_nType"_s)->setCurrentIndex(Account::Buy);
                             child<QLineEdit>(editor, u"_UserName"_s)->setText(u"  buyer01 "_s);
                             child<QLineEdit>(editor, u"_Password"_s)->setText(u"secret 1"_s);
                             child<QLineEdit>(editor, u"_Remark"_s)->setText(u"主号"_s);
                             child<QPushButton>(editor, u"_OK"_s)->click();
                             QVERIFY(!editor->isVisible());
                         }));
            QCOMPARE(list->model()->rowCount(), 1);
            QCOMPARE(list->model()->index(0, 0).data().toString(), u"buyer01"_s);
            QCOMPARE(list->model()->index(0, 1).data().toString(), u"********"_s);
            QCOMPARE(list->model()->index(0, 2).data().toString(),
                     u"[买]-用于向商家购买商品的淘宝帐号"_s);
            QCOMPARE(list->model()->index(0, 3).data().toString(), u"主号"_s);
            QCOMPARE(list->model()->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(),
                     QColor(Qt::darkBlue));
            QCOMPARE(list->model()->index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color(),
                     QColor(240, 255, 240));
            QCOMPARE(child<QLabel>(admin, u"_AccountStatus"_s)->text(), u" 共 1 项"_s);
            storedAfterAdd = registry().accountsByKind().front().storedPassword;

            // Modify without touching the password: the same stored text.
            list->selectionModel()->select(list->model()->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
            QVERIFY(runModal(
                [&] { child<QToolButton>(admin, u"_ModifyAccount"_s)->click(); },
                [&](QWidget *editor) {
                    QCOMPARE(editor->windowTitle(), u"修改淘宝帐号"_s);
                    QCOMPARE(child<QLineEdit>(editor, u"_Password"_s)->text(), placeholder);
                    QCOMPARE(child<QLineEdit>(editor, u"_UserName"_s)->text(), u"buyer01"_s);
                    child<QLineEdit>(editor, u"_Remark"_s)->setText(u"备用"_s);
                    // Taking part in the day's run, as every account is at first.
                    auto *inDay = child<QCheckBox>(editor, u"_InDay"_s);
                    QCOMPARE(inDay->text(), u"参与一键发货"_s);
                    QVERIFY(inDay->isChecked());
                    inDay->setChecked(false);
                    child<QPushButton>(editor, u"_OK"_s)->click();
                }));
            storedAfterKeep = registry().accountsByKind().front().storedPassword;
            QCOMPARE(list->model()->index(0, 3).data().toString(), u"备用"_s);
            QVERIFY(!registry().accountsByKind().front().inDay);
            // The list's tick is stored as the seller clicks it.
            QCOMPARE(list->model()->headerData(4, Qt::Horizontal).toString(), u"参与一键发货"_s);
            QCOMPARE(list->model()->index(0, 4).data(Qt::CheckStateRole).toInt(),
                     int(Qt::Unchecked));
            QVERIFY(list->model()->setData(list->model()->index(0, 4), Qt::Checked,
                                           Qt::CheckStateRole));
            QVERIFY(registry().accountsByKind().front().inDay);

            // Modify with a new password.
            list->selectionModel()->select(list->model()->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
            QVERIFY(runModal([&] { child<QToolButton>(admin, u"_ModifyAccount"_s)->click(); },
                             [&](QWidget *editor) {
                                 child<QLineEdit>(editor, u"_Password"_s)->setText(u"new-secret"_s);
                                 child<QPushButton>(editor, u"_OK"_s)->click();
                             }));

            // Modify with nothing selected.
            list->clearSelection();
            m_prompts->answers.enqueue(MessageBox::Ok);
            child<QToolButton>(admin, u"_ModifyAccount"_s)->click();
            QCOMPARE(m_prompts->lastText(), u"请选择要修改的淘宝帐号."_s);
            QCOMPARE(m_prompts->shown.last().icon, MessageBox::Warning);
        });
    QVERIFY(shown);

    QCOMPARE(storedAfterKeep, storedAfterAdd);
    const KeyMaterial &keys = m_startup->dataModule()->keys();
    QCOMPARE(keys.PlainPassword(storedAfterAdd, u"buyer01"_s), u"secret 1"_s);
    const Account modified = registry().accountsByKind().front();
    QCOMPARE(keys.PlainPassword(modified.storedPassword, u"buyer01"_s), u"new-secret"_s);

    // Closing the account window reloaded the account boxes.
    auto *buyBox = child<QComboBox>(window, u"_Users_SRC"_s);
    QCOMPARE(buyBox->count(), 1);
    QCOMPARE(buyBox->currentText(), u"buyer01"_s);
    QCOMPARE(window->storedPasswordAt(Side::Bought, 0), modified.storedPassword);
    QCOMPARE(window->storedPasswordAt(Side::Bought, 1), QString());
}

void TestMainWindow::sameNameOncePerKind_data()
{
    QTest::addColumn<int>("existingKind");
    QTest::addColumn<int>("newKind");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("typedName");

    const QString same = u"shop01"_s;
    QTest::newRow("a buy account beside a sell account of the same name") << 1 << 0 << true << same;
    QTest::newRow("a sell account beside a buy account of the same name") << 0 << 1 << true << same;
    QTest::newRow("a second buy account of the same name") << 0 << 0 << false << same;
    QTest::newRow("a second sell account of the same name") << 1 << 1 << false << same;
    // The marketplace does not tell member names apart by letter case.
    QTest::newRow("a second sell account differing in case") << 1 << 1 << false << u"SHOP01"_s;
}

void TestMainWindow::sameNameOncePerKind()
{
    QFETCH(int, existingKind);
    QFETCH(int, newKind);
    QFETCH(bool, saved);
    QFETCH(QString, typedName);
    addAccount(existingKind, u"shop01"_s);
    AccountEditDialog *editor = m_startup->accountEditor();
    editor->prepareAdd();
    child<QComboBox>(editor, u"_nType"_s)->setCurrentIndex(newKind);
    child<QLineEdit>(editor, u"_UserName"_s)->setText(typedName);
    child<QLineEdit>(editor, u"_Password"_s)->setText(u"pw"_s);
    if (!saved)
        m_prompts->answers.enqueue(MessageBox::Ok);
    editor->confirm();

    QCOMPARE(static_cast<int>(registry().accountsByKind().size()), saved ? 2 : 1);
    if (!saved) {
        QCOMPARE(m_prompts->lastText(),
                 u"淘宝会员名:\""_s + typedName + u"\" 已存在,请重新输入."_s);
        QCOMPARE(child<QLineEdit>(editor, u"_UserName"_s)->selectedText(), typedName);
    }

    // Renaming another account of the same kind to the name is refused the same way.
    if (saved) {
        addAccount(newKind, u"shop02"_s);
        Account other;
        for (const Account &account : registry().accountsByKind()) {
            if (account.userName == u"shop02")
                other = account;
        }
        editor->prepareModify(other);
        child<QLineEdit>(editor, u"_UserName"_s)->setText(u"shop01"_s);
        m_prompts->answers.enqueue(MessageBox::Ok);
        editor->confirm();
        QCOMPARE(m_prompts->lastText(), u"淘宝会员名:\"shop01\" 已存在,请重新输入."_s);
    }
}

void TestMainWindow::nameWithQuoteStoredUnchanged()
{
    AccountEditDialog *editor = m_startup->accountEditor();
    editor->prepareAdd();
    child<QComboBox>(editor, u"_nType"_s)->setCurrentIndex(Account::Sell);
    child<QLineEdit>(editor, u"_UserName"_s)->setText(u"O'Neil"_s);
    child<QLineEdit>(editor, u"_Password"_s)->setText(u"it's"_s);
    child<QLineEdit>(editor, u"_Remark"_s)->setText(u"Bob's shop"_s);
    editor->confirm();

    // Empty fields are refused with their own warnings.
    editor->prepareAdd();
    m_prompts->answers.enqueue(MessageBox::Ok);
    editor->confirm();
    QCOMPARE(m_prompts->lastText(), u"请输入淘宝会员名."_s);
    child<QLineEdit>(editor, u"_UserName"_s)->setText(u"x"_s);
    m_prompts->answers.enqueue(MessageBox::Ok);
    editor->confirm();
    QCOMPARE(m_prompts->lastText(), u"请输入密码."_s);

    const std::vector<Account> accounts = registry().accountsByKind();
    QCOMPARE(static_cast<int>(accounts.size()), 1);
    QCOMPARE(accounts.front().userName, u"O'Neil"_s);
    QCOMPARE(accounts.front().remark, u"Bob's shop"_s);
    QCOMPARE(
        m_startup->dataModule()->keys().PlainPassword(accounts.front().storedPassword, u"O'Neil"_s),
        u"it's"_s);

    AccountAdminWindow *admin = m_startup->accountAdmin();
    admin->refreshList();
    QCOMPARE(admin->listView()->model()->index(0, 0).data().toString(), u"O'Neil"_s);
}

void TestMainWindow::deletingThreeAccountsAsksWithTheirNumber()
{
    for (const QString &name : {u"a1"_s, u"a2"_s, u"a3"_s, u"a4"_s})
        addAccount(Account::Buy, name);
    AccountAdminWindow *admin = m_startup->accountAdmin();
    admin->refreshList();
    QTreeView *list = admin->listView();

    // Nothing selected.
    m_prompts->answers.enqueue(MessageBox::Ok);
    admin->deleteAccounts();
    QCOMPARE(m_prompts->lastText(), u"请选择要删除的项"_s);

    for (const int row : {0, 2, 3})
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_prompts->answers.enqueue(MessageBox::No);
    admin->deleteAccounts();
    QCOMPARE(m_prompts->lastText(), u"是否要删除选中的 3 个项?"_s);
    QCOMPARE(static_cast<int>(registry().accountsByKind().size()), 4);

    m_prompts->answers.enqueue(MessageBox::Yes);
    admin->deleteAccounts();
    const std::vector<Account> left = registry().accountsByKind();
    QCOMPARE(static_cast<int>(left.size()), 1);
    QCOMPARE(left.front().userName, u"a2"_s);
    QCOMPARE(list->model()->rowCount(), 1);

    list->selectAll();
    m_prompts->answers.enqueue(MessageBox::Yes);
    admin->deleteAccounts();
    QCOMPARE(m_prompts->lastText(), u"是否要删除: a2"_s);
    QVERIFY(registry().accountsByKind().empty());
}

void TestMainWindow::accountBoxesChooseSavedAccount_data()
{
    QTest::addColumn<QStringList>("buyAccounts");
    QTest::addColumn<QStringList>("sellAccounts");
    QTest::addColumn<QString>("savedBuy");
    QTest::addColumn<QString>("buyAccount");
    QTest::addColumn<QString>("buyShort");
    QTest::addColumn<QString>("sellAccount");
    QTest::addColumn<QString>("sellShort");

    QTest::newRow("saved account found regardless of letter case")
        << QStringList{u"buyer01"_s, u"Buyer02"_s} << QStringList{u"shop01:packer"_s}
        << u"BUYER02"_s << u"Buyer02"_s << u"Buyer02"_s << u"shop01:packer"_s << u"shop01"_s;
    QTest::newRow("saved account deleted: the first one")
        << QStringList{u"buyer01"_s, u"buyer02"_s} << QStringList{} << u"gone"_s << u"buyer01"_s
        << u"buyer01"_s << QString() << QString();
    QTest::newRow("no buy account at all")
        << QStringList{} << QStringList{u"a:b:c"_s} << u"buyer01"_s << QString() << QString()
        << u"a:b:c"_s << u"a"_s;
}

void TestMainWindow::accountBoxesChooseSavedAccount()
{
    QFETCH(QStringList, buyAccounts);
    QFETCH(QStringList, sellAccounts);
    QFETCH(QString, savedBuy);
    QFETCH(QString, buyAccount);
    QFETCH(QString, buyShort);
    QFETCH(QString, sellAccount);
    QFETCH(QString, sellShort);
    for (const QString &name : buyAccounts)
        addAccount(Account::Buy, name);
    for (const QString &name : sellAccounts)
        addAccount(Account::Sell, name);
    setParameter(LastBuyAccountParameter, savedBuy);

    MainWindow *window = openMainWindow();
    auto *buyBox = child<QComboBox>(window, u"_Users_SRC"_s);
    QCOMPARE(buyBox->count(), buyAccounts.size());
    QCOMPARE(buyBox->currentText(), buyAccount);
    QCOMPARE(child<QComboBox>(window, u"_Users_OBJ"_s)->count(), sellAccounts.size());
    const LoginContext &login = window->loginContext();
    QCOMPARE(login.currentBuyAccount, buyAccount);
    QCOMPARE(login.currentBuyAccountShort, buyShort);
    QCOMPARE(login.currentSellAccount, sellAccount);
    QCOMPARE(login.currentSellAccountShort, sellShort);
    // Filling the boxes is not the operator's choice: the saved setting is unchanged.
    QCOMPARE(parameter(LastBuyAccountParameter), savedBuy);
}

void TestMainWindow::accountChangeSavesSettingAndRefreshes()
{
    addAccount(Account::Sell, u"shop01"_s);
    addAccount(Account::Sell, u"shop02:east"_s);
    MainWindow *window = openMainWindow();
    QSignalSpy refreshes(window, &MainWindow::refreshRequested);
    auto *sellBox = child<QComboBox>(window, u"_Users_OBJ"_s);

    sellBox->setCurrentIndex(1);
    emit sellBox->activated(1);

    QCOMPARE(parameter(LastSellAccountParameter), u"shop02:east"_s);
    QCOMPARE(window->loginContext().currentSellAccountShort, u"shop02"_s);
    QCOMPARE(refreshes.size(), 1);
    QCOMPARE(refreshes.first().first().value<Side>(), Side::Sold);
}

// ----- Settings ----------------------------------------------------------------------------------

void TestMainWindow::settingsSavedAndAppliedAtNextStart()
{
    MainWindow *window = openMainWindow();
    const QDate today = QDate::currentDate();
    QCOMPARE(child<QDateEdit>(window, u"_dealtime_s"_s)->date(), today.addDays(-7));
    QCOMPARE(child<QDateEdit>(window, u"_dealtime_s"_s)->displayFormat(), u"yyyy-MM-dd"_s);

    QVERIFY(runModal([&] { child<QAction>(window, u"C1"_s)->trigger(); },
                     [&](QWidget *config) {
                         QCOMPARE(config->windowTitle(), u"配置"_s);
                         auto *daySource = child<QSpinBox>(config, u"_Day_SRC"_s);
                         auto *dayObject = child<QSpinBox>(config, u"_Day_Obj"_s);
                         // Each line reads caption, number, "天": the unit after its box.
                         for (const QSpinBox *box : {daySource, dayObject}) {
                             bool unitAfter = false;
                             for (const QLabel *label : config->findChildren<QLabel *>()) {
                                 if (label->text() == u"天"_s &&
                                     qAbs(label->y() - box->y()) < box->height() &&
                                     label->x() >= box->geometry().right())
                                     unitAfter = true;
                                 QVERIFY(!label->text().endsWith(u" 天"_s));
                             }
                             QVERIFY(unitAfter);
                         }
                         QCOMPARE(daySource->value(), 7);
                         QCOMPARE(dayObject->maximum(), 30);
                         daySource->setValue(15);
                         dayObject->setValue(3);
                         m_prompts->answers.enqueue(MessageBox::Ok);
                         child<QPushButton>(config, u"RzButton1"_s)->click();
                         QCOMPARE(m_prompts->lastText(), u"成功保存配置，请确认."_s);
                         QVERIFY(config->isVisible()); // the dialog stays open after saving
                         child<QPushButton>(config, u"RzButton2"_s)->click();
                     }));
    QCOMPARE(parameter(BoughtDaysBackParameter), u"15"_s);
    QCOMPARE(parameter(SoldDaysBackParameter), u"3"_s);
    // This start's dates stay.
    QCOMPARE(child<QDateEdit>(window, u"_dealtime_s"_s)->date(), today.addDays(-7));

    startProgram();
    window = openMainWindow();
    QCOMPARE(child<QDateEdit>(window, u"_dealtime_s"_s)->date(), today.addDays(-15));
    QCOMPARE(child<QDateEdit>(window, u"_dealtime_e"_s)->date(), today);
    QCOMPARE(child<QDateEdit>(window, u"_obj_dealtime_s"_s)->date(), today.addDays(-3));
    QCOMPARE(child<QDateEdit>(window, u"_obj_dealtime_e"_s)->date(), today);
}

// The day's settings show their defaults before the store holds them; a schedule without a
// time of day, or a time that is none, is refused and nothing is written; what is saved is read
// back as the seller typed it.
void TestMainWindow::daySettingsThroughTheConfigDialog()
{
    MainWindow *window = openMainWindow();
    QVERIFY(runModal([&] { child<QAction>(window, u"C1"_s)->trigger(); },
                     [&](QWidget *config) {
                         auto *scheduled = child<QCheckBox>(config, u"_DaySchedule"_s);
                         auto *times = child<QLineEdit>(config, u"_DayTimes"_s);
                         auto *maxOrders = child<QSpinBox>(config, u"_DayMaxOrders"_s);
                         auto *maxAmount = child<QSpinBox>(config, u"_DayMaxAmount"_s);
                         auto *failureLimit = child<QSpinBox>(config, u"_DayFailureLimit"_s);
                         auto *deadlineHours = child<QSpinBox>(config, u"_ShipDeadlineHours"_s);
                         QCOMPARE(scheduled->text(), u"定时一键发货"_s);
                         QVERIFY(!scheduled->isChecked());
                         QCOMPARE(times->text(), QString());
                         QCOMPARE(maxOrders->value(), 50);
                         QCOMPARE(maxAmount->value(), 5000);
                         QCOMPARE(failureLimit->value(), 3);
                         QCOMPARE(deadlineHours->value(), 48);

                         const QString refused =
                             u"请按\"时:分\"输入定时一键发货的时间, 多个时间用逗号分开, "
                             u"如 09:00, 15:30."_s;
                         scheduled->setChecked(true);
                         for (const QString &text : {QString(), u"9点"_s, u"09:00, 25:00"_s}) {
                             times->setText(text);
                             m_prompts->answers.enqueue(MessageBox::Ok);
                             child<QPushButton>(config, u"RzButton1"_s)->click();
                             QCOMPARE(m_prompts->lastText(), refused);
                         }
                         QCOMPARE(parameter(DayScheduleParameter), QString());

                         times->setText(u"15:30, 9:00"_s);
                         maxOrders->setValue(20);
                         maxAmount->setValue(800);
                         failureLimit->setValue(1);
                         deadlineHours->setValue(24);
                         m_prompts->answers.enqueue(MessageBox::Ok);
                         child<QPushButton>(config, u"RzButton1"_s)->click();
                         QCOMPARE(m_prompts->lastText(), u"成功保存配置，请确认."_s);
                         child<QPushButton>(config, u"RzButton2"_s)->click();
                     }));
    StoreQuery query(store());
    const DaySettings saved = DaySettings::read(query);
    QVERIFY(saved.scheduled);
    QCOMPARE(saved.times, (QList<QTime>{QTime(9, 0), QTime(15, 30)}));
    QCOMPARE(saved.maxOrders, 20);
    QCOMPARE(saved.maxAmount.toText(), u"800.00"_s);
    QCOMPARE(saved.failureLimit, 1);
    QCOMPARE(saved.deadline.limitHours, 24);

    // Shown again as saved.
    QVERIFY(runModal([&] { child<QAction>(window, u"C1"_s)->trigger(); },
                     [&](QWidget *config) {
                         QVERIFY(child<QCheckBox>(config, u"_DaySchedule"_s)->isChecked());
                         QCOMPARE(child<QLineEdit>(config, u"_DayTimes"_s)->text(),
                                  u"09:00, 15:30"_s);
                         QCOMPARE(child<QSpinBox>(config, u"_ShipDeadlineHours"_s)->value(), 24);
                         child<QPushButton>(config, u"RzButton2"_s)->click();
                     }));
}

void TestMainWindow::malformedStartSettingsUseDefaults_data()
{
    QTest::addColumn<QString>("boughtDays");
    QTest::addColumn<QString>("soldDays");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("boughtBack");
    QTest::addColumn<int>("soldBack");
    QTest::addColumn<int>("modeIndex");

    QTest::newRow("whole numbers") << u"0"_s << u"30"_s << u"3"_s << 0 << 30 << 3;
    QTest::newRow("empty values") << QString() << QString() << QString() << 7 << 7 << 0;
    QTest::newRow("not numbers") << u"abc"_s << u"7.5"_s << u"x"_s << 7 << 7 << 0;
    QTest::newRow("mode outside the list") << u"1"_s << u"2"_s << u"9"_s << 1 << 2 << 0;
    QTest::newRow("smart match") << u"7"_s << u"7"_s << u"5"_s << 7 << 7 << 5;
}

void TestMainWindow::malformedStartSettingsUseDefaults()
{
    QFETCH(QString, boughtDays);
    QFETCH(QString, soldDays);
    QFETCH(QString, mode);
    QFETCH(int, boughtBack);
    QFETCH(int, soldBack);
    QFETCH(int, modeIndex);
    setParameter(BoughtDaysBackParameter, boughtDays);
    setParameter(SoldDaysBackParameter, soldDays);
    setParameter(AssociationModeParameter, mode);

    MainWindow *window = openMainWindow();
    const QDate today = QDate::currentDate();
    QCOMPARE(child<QDateEdit>(window, u"_dealtime_s"_s)->date(), today.addDays(-boughtBack));
    QCOMPARE(child<QDateEdit>(window, u"_obj_dealtime_s"_s)->date(), today.addDays(-soldBack));
    QCOMPARE(child<QComboBox>(window, u"_Uniqid"_s)->currentIndex(), modeIndex);
    // Restoring the mode does not store it again.
    QCOMPARE(parameter(AssociationModeParameter), mode);

    // The settings dialog shows the same days.
    QVERIFY(runModal(
        [&] { child<QAction>(window, u"C1"_s)->trigger(); },
        [&](QWidget *config) {
            QCOMPARE(child<QSpinBox>(config, u"_Day_SRC"_s)->value(), qMin(boughtBack, 30));
            QCOMPARE(child<QSpinBox>(config, u"_Day_Obj"_s)->value(), qMin(soldBack, 30));
        }));
}

void TestMainWindow::ignoreErrorsSettingAtStart_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("storedAfter");

    QTest::newRow("1 ticks the box") << u"1"_s << true << u"1"_s;
    QTest::newRow("any other text ticks the box and stores 1") << u"yes"_s << true << u"1"_s;
    QTest::newRow("0 leaves it unticked") << u"0"_s << false << u"0"_s;
}

void TestMainWindow::ignoreErrorsSettingAtStart()
{
    QFETCH(QString, stored);
    QFETCH(bool, ticked);
    QFETCH(QString, storedAfter);
    setParameter(IgnoreShippingErrorsParameter, stored);
    MainWindow *window = openMainWindow();
    auto *box = child<QCheckBox>(window, u"_IgnoreError"_s);
    QCOMPARE(box->text(), u"忽略发货错误"_s);
    QCOMPARE(box->isChecked(), ticked);
    QCOMPARE(box->palette().color(QPalette::WindowText) == QColor(Qt::red), ticked);
    QCOMPARE(parameter(IgnoreShippingErrorsParameter), storedAfter);

    // The operator's click flips it and stores the choice.
    box->click();
    QCOMPARE(parameter(IgnoreShippingErrorsParameter), ticked ? u"0"_s : u"1"_s);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
