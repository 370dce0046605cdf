#include "app/datamodule.h"
#include "app/mainwindow.h"
#include "app/mainwindowbrowsers.h"
#include "app/startup.h"
#include "base/logincontext.h"
#include "store/accountregistry.h"
#include "support/mainwindowstart.h"
#include "support/programfolder.h"
#include "support/promptrecorder.h"
#include "support/simulator.h"
#include "textutil/keymaterial.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace {
constexpr int pageWaitMs = 30000; // an upper bound for a login's pages, not a speed goal
} // namespace

// The login through the real main window, its browsers and the simulator: the wiring of the
// browsers into their panels and of the login into the buttons.
class TestMainWindowLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void buySideThenSellSideThroughTheWindow();

private:
    template<typename T>
    [[nodiscard]] T *child(const QString &name) const
    {
        T *found = m_startup->mainWindow()->findChild<T *>(name);
        if (!found)
            qFatal("no child %s", qPrintable(name));
        return found;
    }

    std::unique_ptr<MarketSimulator> m_simulator;
    std::unique_ptr<TestProgramFolder> m_folder;
    AppContext m_context;
    std::unique_ptr<Startup> m_startup;
    std::unique_ptr<PromptRecorder> m_prompts;
};

void TestMainWindowLogin::initTestCase()
{
    m_simulator = StartSimulator();
    QVERIFY(m_simulator);
    m_folder = std::make_unique<TestProgramFolder>(m_simulator->origin());
    QVERIFY(m_folder->isValid());
    m_prompts = std::make_unique<PromptRecorder>();

    m_context = AppContext::forProgramFolder(m_folder->path());
    m_startup = std::make_unique<Startup>(m_context);
    QVERIFY(m_startup->openDataModule());
    DataModule &data = *m_startup->dataModule();
    for (const auto &[kind, name, password] :
         {std::tuple{int(Account::Buy), u"buyer01"_s, u"buy-secret-01"_s},
          std::tuple{int(Account::Sell), u"seller01"_s, u"sell-secret-01"_s}})
        StoreAccount(data.store(), data.keys(), kind, name, password);

    m_startup->createMainWindow();
    MainWindow *window = m_startup->mainWindow();
    QVERIFY(window);
    QVERIFY(WaitForStartupLoad(*window, pageWaitMs));
}

void TestMainWindowLogin::cleanupTestCase()
{
    m_startup.reset();
    const QStringList unexpected = m_prompts->unexpected;
    m_prompts.reset();
    m_folder.reset();
    m_simulator.reset();
    QCOMPARE(unexpected, QStringList());
}

void TestMainWindowLogin::buySideThenSellSideThroughTheWindow()
{
    MainWindow *window = m_startup->mainWindow();
    for (const auto &[browser, panel] :
         {std::pair{u"_WebBrowserLogin"_s, u"_PanelWebBrowserLogin"_s},
          std::pair{u"_WebBrowserSource"_s, u"_PanelWebBrowserSource"_s},
          std::pair{u"_WebBrowserGet"_s, u"_PanelWebBrowserGet"_s},
          std::pair{u"_WebBrowserSend"_s, u"_PanelWebBrowserSend"_s}}) {
        QCOMPARE(child<QWebEngineView>(browser)->parentWidget(), window->browserPanel(panel));
    }

    auto *loginSource = child<QToolButton>(u"_LoginSource"_s);
    auto *loginObject = child<QToolButton>(u"_LoginObject"_s);
    auto *usersSource = child<QComboBox>(u"_Users_SRC"_s);
    auto *usersObject = child<QComboBox>(u"_Users_OBJ"_s);
    QCOMPARE(usersSource->currentText(), u"buyer01"_s);
    QCOMPARE(usersObject->currentText(), u"seller01"_s);

    loginSource->click();
    QTRY_VERIFY_WITH_TIMEOUT(loginSource->property("Tag").toInt() == 1, pageWaitMs);
    QCOMPARE(loginSource->text(), u"注销登录"_s);
    QVERIFY(child<QToolButton>(u"_GetOrders_Source"_s)->isEnabled());
    QCOMPARE(window->progressPanel().caption(), u"登录成功.(buyer01)"_s);
    // The login is done: its notice turns nothing and offers to close.
    QVERIFY(window->progressPanel().isFinished());
    QCOMPARE(child<QPushButton>(u"_Cancel"_s)->text(), u"关闭"_s);
    QVERIFY(child<QWidget>(u"_ProcessPanel"_s)->isVisible());

    // A download clicked while the notice shows closes it and starts (declined here).
    m_prompts->answers.enqueue(MessageBox::No);
    child<QToolButton>(u"_GetOrders_Source"_s)->click();
    QCOMPARE(m_prompts->shown.size(), 1);
    QVERIFY(m_prompts->shown.constFirst().text.contains(u"下载"_s));
    QVERIFY(!window->progressPanel().isVisible());

    loginObject->click();
    QTRY_VERIFY_WITH_TIMEOUT(loginObject->property("Tag").toInt() == 1, pageWaitMs);
    QVERIFY(child<QToolButton>(u"_Send"_s)->isEnabled());
    QCOMPARE(loginSource->property("Tag").toInt(), 0);
    QVERIFY(!child<QToolButton>(u"_GetOrders_Source"_s)->isEnabled());

    // The close link stops a waiting download from resuming and sends the panel back.
    window->loginContext().resumeAfterLogin = 1;
    child<QPushButton>(u"RzURLLabel1"_s)->click();
    QCOMPARE(window->loginContext().resumeAfterLogin, 0);

    QList<QString> accounts;
    for (const SimSubmission &submission : m_simulator->marketplace().submissions())
        accounts.append(submission.account + u':' + submission.outcome);
    QCOMPARE(accounts, (QList<QString>{u"buyer01:success"_s, u"seller01:success"_s}));
}

QTEST_MAIN(TestMainWindowLogin)
#include "tst_mainwindowlogin.moc"
