#include "app/datamodule.h"
#include "app/mainwindow.h"
#include "app/operatorscript.h"
#include "app/startup.h"
#include "base/filedialog.h"
#include "store/accountregistry.h"
#include "store/buildsettings.h"
#include "store/parameters.h"
#include "store/store.h"
#include "store/storequery.h"
#include "support/mainwindowstart.h"
#include "support/programfolder.h"
#include "support/scriptrun.h"
#include "textutil/keymaterial.h"

#include <QAction>
#include <QComboBox>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

using namespace Qt::StringLiterals;

// The operator script: its checks of the steps, the steps against the real main window in this
// process, and whole runs of the built program.
class TestOperatorScript : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void malformedStepsAreRefused_data();
    void malformedStepsAreRefused();
    void boxLineIsOneLine();

    void listStepsSelectTickAndDump();
    void failingStepsEndWithStatusOne_data();
    void failingStepsEndWithStatusOne();
    void fileDialogsAnsweredInOrder();
    void answersByKeywordOrCaption_data();
    void answersByKeywordOrCaption();
    void startUpBoxAnsweredByTheFirstSteps_data();
    void startUpBoxAnsweredByTheFirstSteps();

    void programAddsPicksAccountAndOpensSettings();
    void programEndsWithStatusOneOnFailedStep();
    void programRunsTheFirstStepAfterTheStartUpLoad();
    void programWithoutAccountsOpensTheAccountWindow();
    void firstStartFillsTheScreen_data();
    void firstStartFillsTheScreen();
    void windowGeometryIsKeptForTheNextStart();

private:
    // Runs `text` against a fresh main window in this process, after `prepare` has seen the
    // window; returns the exit code.
    int runInProcess(const QString &text, const std::function<void(MainWindow *)> &prepare = {});
    // Runs the built program with `text` in the test's program folder.
    int runProgram(const QString &text, QString *output, QString *errors);

    std::unique_ptr<TestProgramFolder> m_folder;
    std::unique_ptr<Startup> m_startup;
    QByteArray m_output;
    QByteArray m_errors;
};

void TestOperatorScript::init()
{
    m_folder = std::make_unique<TestProgramFolder>();
    QVERIFY(m_folder->isValid());
    m_output.clear();
    m_errors.clear();
}

void TestOperatorScript::cleanup()
{
    m_startup.reset();
    m_folder.reset();
}

void TestOperatorScript::malformedStepsAreRefused_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("problem");

    QTest::newRow("unknown step") << u"click A1\npress A1"_s
                                  << u"script line 2: press A1: unknown step \"press\""_s;
    QTest::newRow("check without on or off")
        << u"check _IgnoreError yes"_s
        << u"script line 1: check _IgnoreError yes: needs a name and on or off"_s;
    QTest::newRow("select with a word for a row")
        << u"# comment\n\nselect _RzListViewObject 1 two"_s
        << u"script line 3: select _RzListViewObject 1 two: row \"two\" is not a number"_s;
    QTest::newRow("tick without a row")
        << u"tick _RzListViewObject on"_s
        << u"script line 1: tick _RzListViewObject on: needs a list name, a row number and on or off"_s;
    QTest::newRow("wait-idle with a negative time")
        << u"wait-idle -3"_s
        << u"script line 1: wait-idle -3: the time limit must be a positive number of seconds"_s;
    QTest::newRow("pause without seconds")
        << u"pause soon"_s << u"script line 1: pause soon: needs a positive number of seconds"_s;
    QTest::newRow("quit with an argument")
        << u"quit now"_s << u"script line 1: quit now: takes no argument"_s;
    QTest::newRow("expect-within without a name")
        << u"expect-within 20"_s << u"script line 1: expect-within 20: needs seconds and a name"_s;
    QTest::newRow("click without a name")
        << u"click"_s << u"script line 1: click: needs an argument"_s;
    QTest::newRow("columns without a file")
        << u"columns _RzListViewObject"_s
        << u"script line 1: columns _RzListViewObject: needs a list name and a file name"_s;
    QTest::newRow("window-size with one number")
        << u"window-size 1366"_s
        << u"script line 1: window-size 1366: needs a width and a height in pixels"_s;
    QTest::newRow("window-size with a word")
        << u"window-size 1366 tall"_s
        << u"script line 1: window-size 1366 tall: needs a width and a height in pixels"_s;
}

void TestOperatorScript::malformedStepsAreRefused()
{
    QFETCH(QString, script);
    QFETCH(QString, problem);
    QString found;
    QVERIFY(!OperatorScript::fromText(script, &found));
    QCOMPARE(found, problem);
}

void TestOperatorScript::boxLineIsOneLine()
{
    const MessageRequest request{u"发货失败.订单号:1\r\n\r\n原因可能如下:\n1."_s, u"提示"_s,
                                 MessageBox::Critical, MessageBox::Ok};
    QCOMPARE(OperatorScript::boxLine(request, u"ok"_s),
             u"box\t提示\t发货失败.订单号:1\\n\\n原因可能如下:\\n1.\tok"_s);
}

int TestOperatorScript::runInProcess(const QString &text,
                                     const std::function<void(MainWindow *)> &prepare)
{
    const auto openWindow = [&] {
        m_startup = std::make_unique<Startup>(AppContext::forProgramFolder(m_folder->path()));
        if (!m_startup->openDataModule())
            qFatal("the store did not open");
        m_startup->createMainWindow();
        if (prepare)
            prepare(m_startup->mainWindow());
        return m_startup->mainWindow();
    };
    return RunScriptInProcess(text, openWindow, m_output, m_errors, 60000);
}

void TestOperatorScript::listStepsSelectTickAndDump()
{
    // A stand-in for the order list's model: a tick per row and coloured cells.
    QStandardItemModel model(0, 4);
    const QList<QList<QString>> rows{{u"0"_s, u"买家已付款"_s, u"1001"_s, u"YT1"_s},
                                     {u"2"_s, u"卖家已发货"_s, u"1002"_s, QString()},
                                     {u"1"_s, u"买家已付款"_s, u"1003"_s, u"SF9"_s}};
    const QList<QColor> colours{Qt::red, QColor(0, 0, 128), Qt::black};
    for (int row = 0; row < rows.size(); ++row) {
        QList<QStandardItem *> items;
        for (const QString &text : rows[row]) {
            auto *item = new QStandardItem(text);
            item->setForeground(colours[row]);
            items.append(item);
        }
        items.first()->setCheckable(true);
        items.first()->setCheckState(row == 0 ? Qt::Checked : Qt::Unchecked);
        model.appendRow(items);
    }

    const QString dumpFile = m_folder->filePath(u"rows.txt"_s);
    QItemSelectionModel *selection = nullptr;
    const int status = runInProcess(u"wait-idle\n"
                                    u"select _RzListViewObject 2 0\n"
                                    u"tick _RzListViewObject 1 on\n"
                                    u"tick _RzListViewObject 0 off\n"
                                    u"dump _RzListViewObject "_s +
                                        dumpFile,
                                    [&](MainWindow *window) {
                                        QTreeView *list = window->orderList(Side::Sold);
                                        list->setModel(&model);
                                        selection = list->selectionModel();
                                    });
    QCOMPARE(status, 0);
    QCOMPARE(m_errors, QByteArray());

    QList<int> selectedRows;
    for (const QModelIndex &index : selection->selectedRows())
        selectedRows.append(index.row());
    std::sort(selectedRows.begin(), selectedRows.end());
    QCOMPARE(selectedRows, (QList<int>{0, 2}));

    QFile file(dumpFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), u"off\tred\t0\t买家已付款\t1001\tYT1\n"
                                                u"on\tnavy\t2\t卖家已发货\t1002\t\n"
                                                u"off\tblack\t1\t买家已付款\t1003\tSF9\n"_s);
}

void TestOperatorScript::failingStepsEndWithStatusOne_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("why");

    QTest::newRow("expected text not shown")
        << u"expect-within 1 _VersionStatus 版本:9"_s
        << u"script line 1: expect-within 1 _VersionStatus 版本:9: \"_VersionStatus\" shows "
           u"\"版本:4.0.1.0\", expected \"版本:9\"\n"_s;
    QTest::newRow("no such name") << u"click _NoSuchButton"_s
                                  << u"script line 1: click _NoSuchButton: no window holds "
                                     u"\"_NoSuchButton\"\n"_s;
    QTest::newRow("disabled button")
        << u"click _Send"_s << u"script line 1: click _Send: \"_Send\" is disabled\n"_s;
    QTest::newRow("hidden menu item")
        << u"click NImportEMS"_s
        << u"script line 1: click NImportEMS: \"NImportEMS\" is not visible\n"_s;
    QTest::newRow("box without an answer")
        << u"click U1"_s
        << u"script line 1: click U1: a message box appeared with no answer queued: "
           u"是否要执行在线升级?\n"_s;
    QTest::newRow("combo without the item")
        << u"set _Uniqid 全部"_s
        << u"script line 1: set _Uniqid 全部: \"_Uniqid\" has no item \"全部\"\n"_s;
}

void TestOperatorScript::failingStepsEndWithStatusOne()
{
    QFETCH(QString, script);
    QFETCH(QString, why);
    QCOMPARE(runInProcess(script), 1);
    QCOMPARE(QString::fromUtf8(m_errors), why);
}

void TestOperatorScript::fileDialogsAnsweredInOrder()
{
    QStringList chosen;
    const int status =
        runInProcess(u"file /data/orders.csv\n"
                     u"file\n"
                     u"click _ChooseFile\n"
                     u"click _ChooseFile\n"
                     u"click _ChooseFile\n"_s,
                     [&](MainWindow *window) {
                         auto *choose = new QAction(window);
                         choose->setObjectName(u"_ChooseFile"_s);
                         window->addAction(choose);
                         connect(choose, &QAction::triggered, window, [&] {
                             chosen.append(FileDialog::getOpenFileName(
                                 u"导入数据"_s, u"CSV格式(*.csv)|*.csv"_s, u"csv"_s));
                         });
                     });
    QCOMPARE(status, 1);
    QCOMPARE(chosen, (QStringList{u"/data/orders.csv"_s, QString(), QString()}));
    QCOMPARE(QString::fromUtf8(m_output),
             u"file\t导入数据\t/data/orders.csv\nfile\t导入数据\t\nfile\t导入数据\t\n"_s);
    QCOMPARE(QString::fromUtf8(m_errors),
             u"script line 5: click _ChooseFile: a file dialog appeared with no file queued: "
             u"导入数据\n"_s);
}

void TestOperatorScript::answersByKeywordOrCaption_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("boxLine");
    QTest::addColumn<bool>("windowStays");

    const QString question = u"box\t在线升级\t是否要执行在线升级?\t"_s;
    QTest::newRow("keyword no") << u"no"_s << question + u"no\n"_s << true;
    QTest::newRow("caption as shown") << u"否(N)"_s << question + u"no\n"_s << true;
    QTest::newRow("caption without its key") << u"否"_s << question + u"no\n"_s << true;
    QTest::newRow("a button the box does not offer") << u"ok"_s << question + u"none\n"_s << true;
}

void TestOperatorScript::answersByKeywordOrCaption()
{
    QFETCH(QString, answer);
    QFETCH(QString, boxLine);
    QFETCH(bool, windowStays);
    const int status = runInProcess(u"answer "_s + answer + u"\nclick 在线升级(U)\n"_s);
    QCOMPARE(QString::fromUtf8(m_output), boxLine);
    QCOMPARE(status, boxLine.endsWith(u"none\n"_s) ? 1 : 0);
    QCOMPARE(m_startup->mainWindow()->isVisible(), windowStays);
}

void TestOperatorScript::startUpBoxAnsweredByTheFirstSteps_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("answer");

    QTest::newRow("answered by the first step") << u"answer ok\nwait-idle\n"_s << u"ok"_s;
    QTest::newRow("no answer before the first other step")
        << u"wait-idle\nanswer ok\n"_s << u"none"_s;
}

void TestOperatorScript::startUpBoxAnsweredByTheFirstSteps()
{
    QFETCH(QString, script);
    QFETCH(QString, answer);

    // A rules file cut short: the start-up says so before the first step runs.
    QFile rules(m_folder->filePath(u"couriers.json"_s));
    QVERIFY(rules.open(QIODevice::WriteOnly));
    QVERIFY(rules.write(R"({"couriers": [{"names": ["中通快递"], "patt)") > 0);
    rules.close();
    const int status = runInProcess(script);
    const QString output = QString::fromUtf8(m_output);
    QVERIFY2(output.startsWith(u"box\t运单号规则\t"_s + rules.fileName() + u" 无法读取: "_s) &&
                 output.endsWith(u"\t"_s + answer + u'\n') && output.count(u'\n') == 1,
             qPrintable(output));
    QCOMPARE(status, answer == u"ok" ? 0 : 1);
}

int TestOperatorScript::runProgram(const QString &text, QString *output, QString *errors)
{
    if (!QFile::exists(m_folder->filePath(u"dorrik"_s)) &&
        !m_folder->copyIn(QStringLiteral(DORRIK_EXECUTABLE), u"dorrik"_s))
        qFatal("cannot copy the program");
    const ProgramRun run = RunScriptInProgram(*m_folder, text, 120000);
    *output = run.output;
    *errors = run.errors;
    return run.exitCode;
}

void TestOperatorScript::programAddsPicksAccountAndOpensSettings()
{
    const QString screenshot = m_folder->filePath(u"window.png"_s);
    const QString steps = u"wait-idle\n"
                          u"expect TfrmMain Tellum淘宝批量发货助手 V4.0\n"
                          u"click A1\n"
                          u"expect TfrmAccountAdmin 淘宝帐号管理\n"
                          u"click 添加淘宝帐号\n"
                          u"set _UserName buyer01\n"
                          u"set _Password secret\n"
                          u"click _OK\n"
                          u"click _AddAccount\n"
                          u"set _UserName buyer02\n"
                          u"set _Password secret2\n"
                          u"click _OK\n"
                          u"click _AddAccount\n"
                          u"set _UserName buyer02\n"
                          u"set _Password again\n"
                          u"answer ok\n"
                          u"click _OK\n"
                          u"click _CancelEdit\n"
                          u"expect _AccountStatus  共 2 项\n"
                          u"click _CloseAccounts\n"
                          u"wait-idle\n"
                          u"expect _Users_SRC buyer01\n"
                          u"set _Users_SRC buyer02\n"
                          u"expect _Users_SRC buyer02\n"
                          u"click C1\n"
                          u"expect _Day_SRC 7\n"
                          u"set _Day_SRC 12\n"
                          u"answer 确定\n"
                          u"click RzButton1\n"
                          u"click RzButton2\n"
                          u"check _IgnoreError on\n"
                          u"expect _IgnoreError on\n"
                          u"screenshot "_s +
                          screenshot + u"\nquit\n"_s;
    QString output;
    QString errors;
    const int status = runProgram(steps, &output, &errors);
    QVERIFY2(status == 0, qPrintable(errors));
    QCOMPARE(output, u"box\t提示\t淘宝会员名:\"buyer02\" 已存在,请重新输入.\tok\n"
                     u"box\t提示\t成功保存配置，请确认.\tok\n"_s);
    const QImage image(screenshot);
    QVERIFY(!image.isNull());
    QVERIFY(image.width() >= 1024);

    // What the program stored.
    const KeyMaterial keys = m_folder->keys();
    std::unique_ptr<Store> store = m_folder->openStore();
    AccountRegistry accounts(*store, keys);
    QCOMPARE(static_cast<int>(accounts.accountsByKind().size()), 2);
    StoreQuery query(*store);
    QCOMPARE(GetParameter(query, LastBuyAccountParameter), u"buyer02"_s);
    QCOMPARE(GetParameter(query, BoughtDaysBackParameter), u"12"_s);
    QCOMPARE(GetParameter(query, IgnoreShippingErrorsParameter), u"1"_s);
}

void TestOperatorScript::programEndsWithStatusOneOnFailedStep()
{
    QString output;
    QString errors;
    const int status =
        runProgram(u"wait-idle\nclick C1\nexpect-within 1 _Day_Obj 8\nquit\n"_s, &output, &errors);
    QCOMPARE(status, 1);
    QVERIFY2(
        errors.contains(
            u"script line 3: expect-within 1 _Day_Obj 8: \"_Day_Obj\" shows \"7\", expected \"8\""_s),
        qPrintable(errors));
}

void TestOperatorScript::programRunsTheFirstStepAfterTheStartUpLoad()
{
    {
        // Two buy accounts and a bought order of today, stored before the program starts.
        const KeyMaterial keys = m_folder->keys();
        std::unique_ptr<Store> store = m_folder->openStore();
        AccountRegistry accounts(*store, keys);
        for (const QString &name : {u"buyer01"_s, u"buyer02"_s})
            accounts.add(
                {0, Account::Buy, name, accounts.storedPasswordFor(u"pw"_s, {}, name), {}});
        StoreQuery query(*store);
        query.AddSqlLine(u"Insert Into TB_Order_Source(doctype,nick,trade_status,bizOrderId,"
                         u"dealtime,real_price,post_fee)"_s);
        query.AddSqlLine(u"select 0,'buyer01',1,'1001',datetime('now','localtime'),1,0"_s);
        query.ExecuteStatement();
    }
    // No wait-idle first: the account boxes and the lists are filled when the first step runs.
    const QString dump = m_folder->filePath(u"bought.txt"_s);
    QString output;
    QString errors;
    const int status =
        runProgram(u"dump _RzListViewSource "_s + dump +
                       u"\nset _Users_SRC buyer02\nexpect _Users_SRC buyer02\nquit\n"_s,
                   &output, &errors);
    QVERIFY2(status == 0, qPrintable(errors));
    QFile bought(dump);
    QVERIFY(bought.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = bought.readAll().split('\n');
    QCOMPARE(rows.size(), 2); // one row and the final line break
    QVERIFY(rows.first().contains("\t1001\t"));

    std::unique_ptr<Store> store = m_folder->openStore();
    StoreQuery query(*store);
    QCOMPARE(GetParameter(query, LastBuyAccountParameter), u"buyer02"_s);
}

// A first start, nothing stored yet: the account window opens over the main window by itself,
// and the script's steps run inside it.
void TestOperatorScript::programWithoutAccountsOpensTheAccountWindow()
{
    const QString shot = m_folder->filePath(u"first.png"_s);
    const QString later = m_folder->filePath(u"later.png"_s);
    QString output;
    QString errors;
    const int status = runProgram(u"wait-idle\n"
                                  u"screenshot "_s +
                                      shot +
                                      u"\n"
                                      u"click _AddAccount\n"
                                      u"set _UserName seller01\n"
                                      u"set _nType [卖]-用于卖给消费者的淘宝帐号\n"
                                      u"set _Password secret\n"
                                      u"click _OK\n"
                                      u"click _CloseAccounts\n"
                                      u"wait-idle\n"
                                      u"expect _Users_OBJ seller01\n"
                                      u"screenshot "_s +
                                      later + u"\nquit\n"_s,
                                  &output, &errors);
    QVERIFY2(status == 0, qPrintable(errors));
    // The first picture is the account window's, the later one the main window's.
    const QImage first(shot);
    const QImage main(later);
    QVERIFY(!first.isNull() && !main.isNull());
    QVERIFY(first.width() < main.width());
    QVERIFY(main.width() >= 1270); // over the screen of 1280, within its frame
}

namespace {
// An account in the folder's store: the start shows the main window alone.
void StoreAccountsForProgram(const TestProgramFolder &folder)
{
    const std::unique_ptr<Store> store = folder.openStore();
    StoreAccount(*store, folder.keys(), Account::Sell, u"seller01"_s, u"secret"_s);
}
} // namespace

void TestOperatorScript::firstStartFillsTheScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QRect>("window"); // its frame's place and size on the screen
    QTest::newRow("laptop, maximised") << QSize(1366, 768) << QRect(0, 0, 1366, 768);
    QTest::newRow("office monitor, maximised") << QSize(1920, 1080) << QRect(0, 0, 1920, 1080);
    QTest::newRow("wider monitor, centred") << QSize(2560, 1440) << QRect(480, 220, 1600, 1000);
}

void TestOperatorScript::firstStartFillsTheScreen()
{
    QFETCH(QSize, screen);
    QFETCH(QRect, window);
    StoreAccountsForProgram(*m_folder);
    QVERIFY(m_folder->copyIn(QStringLiteral(DORRIK_EXECUTABLE), u"dorrik"_s));
    const QString shot = m_folder->filePath(u"start.png"_s);
    ProgramLaunch launch{m_folder->filePath(u"dorrik"_s), m_folder->path()};
    launch.screen = screen;
    const ProgramRun run =
        RunScriptInProgram(launch, u"wait-idle\nscreenshot "_s + shot + u"\nquit\n"_s, 120000);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    // The picture is the window without its frame, a few pixels all round.
    const QImage picture(shot);
    QVERIFY(!picture.isNull());
    QVERIFY2(qAbs(picture.width() - window.width()) <= 8 &&
                 qAbs(picture.height() - window.height()) <= 8,
             qPrintable(u"%1 x %2"_s.arg(picture.width()).arg(picture.height())));
    // Where the window stood, the layout file of the data folder says: its frame's rectangle
    // after the mark and the version of QWidget::saveGeometry.
    QSettings layout(m_folder->filePath(u"layout.ini"_s), QSettings::IniFormat);
    QDataStream saved(layout.value(u"geometry/TfrmMain"_s).toByteArray());
    quint32 mark = 0;
    quint16 major = 0;
    quint16 minor = 0;
    QRect frame;
    saved >> mark >> major >> minor >> frame;
    QCOMPARE(mark, 0x1D9D0CB);
    QVERIFY2(qAbs(frame.center().x() - window.center().x()) <= 8 &&
                 qAbs(frame.center().y() - window.center().y()) <= 8,
             qPrintable(u"%1,%2"_s.arg(frame.center().x()).arg(frame.center().y())));
}

void TestOperatorScript::windowGeometryIsKeptForTheNextStart()
{
    StoreAccountsForProgram(*m_folder);
    QString output;
    QString errors;
    QCOMPARE(runProgram(u"wait-idle\nwindow-size 1200 700\nquit\n"_s, &output, &errors), 0);
    const QString shot = m_folder->filePath(u"again.png"_s);
    QCOMPARE(runProgram(u"wait-idle\nscreenshot "_s + shot + u"\nquit\n"_s, &output, &errors), 0);
    QCOMPARE(QImage(shot).size(), QSize(1200, 700));
}

QTEST_MAIN(TestOperatorScript)
#include "tst_operatorscript.moc"
