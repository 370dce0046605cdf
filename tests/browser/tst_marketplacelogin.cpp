#include "app/loginbuttons.h"
#include "base/logincontext.h"
#include "base/messagebox.h"
#include "browser/marketplacelogin.h"
#include "loginarea.h"
#include "store/buildsettings.h"
#include "support/browserfixture.h"
#include "support/recordedprompts.h"
#include "support/simulator.h"
#include "textutil/keymaterial.h"
#include "textutil/textutil.h"

#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {
constexpr int pageWaitMs = 30000; // an upper bound for a login's pages, not a speed goal

// An engine that reports one of the versions whose login form was left for the operator.
class OldEngineLogin : public MarketplaceLogin
{
public:
    using MarketplaceLogin::MarketplaceLogin;

protected:
    QString browserVersion() const override { return u"9.0000"_s; }
};
} // namespace

// The marketplace login through the real engine and the simulator, with plain widgets standing
// in for the main window's controls and the window's login buttons showing its outcome.
class TestMarketplaceLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void buySideThenSellSide();
    void buySideButtonIgnoredWhileProgressShows();
    void sellSideButtonWorksWhileProgressShows();
    void sellSideButtonIgnoredWhileARunIsUnderWay();
    void emptyAccountIsRefused();
    void logOutQuestion_data();
    void logOutQuestion();
    void markedAccountNeedsTheOperatorsCode();
    void wrongPasswordResubmittedUntilCodeAsked();
    void networkErrorPage();
    void loginPageWithoutFields();
    void oldBrowserNotice();
    void oldEngineVersionIsNotSubmitted();
    void successRestartsDownloadOnlyWhenWaiting_data();
    void successRestartsDownloadOnlyWhenWaiting();
    void closeLinkStopsTheResume();
    void traceWhileDebugMemoShows();
    void panelDraggedByItsSurface();

private:
    void selectAccount(QComboBox *box, const QString &name);
    [[nodiscard]] bool panelInFront() const;
    [[nodiscard]] QList<SimSubmission> loginSubmissions() const;

    RecordedPrompts m_prompts;
    std::unique_ptr<BrowserFixture> m_fixture;
    std::unique_ptr<MarketSimulator> m_simulator;
    std::unique_ptr<WebBrowser> m_browser;
    BuildSettings m_settings;
    std::unique_ptr<KeyMaterial> m_keys;
    LoginContext m_context;

    std::unique_ptr<QWidget> m_window;
    LoginWidgets m_widgets;
    QTimer m_bizOrderTimer;
    std::unique_ptr<LoginButtons> m_buttons;
    std::unique_ptr<MarketplaceLogin> m_login;

    QList<MessageRequest> m_messages;
    MessageBox::Button m_answer = MessageBox::Yes;
};

void TestMarketplaceLogin::initTestCase()
{
    m_simulator = StartSimulator();
    QVERIFY(m_simulator);
    m_fixture = std::make_unique<BrowserFixture>();
    m_browser = m_fixture->makeBrowser(u"_WebBrowserLogin"_s);

    m_settings = BuildSettings::load(QStringLiteral(DORRIK_SHIPPED_INI));
    m_settings.marketplaceLoginHost = m_simulator->origin();
    m_settings.marketplaceMemberHost = m_simulator->origin();
    m_keys = std::make_unique<KeyMaterial>(m_settings.keyParts);

    m_prompts.setAnswerer([this](const MessageRequest &request) {
        m_messages.append(request);
        return request.buttons.testFlag(MessageBox::Yes) ? m_answer : MessageBox::Ok;
    });
}

void TestMarketplaceLogin::init()
{
    m_simulator->marketplace().reset();
    m_fixture->progress.hide();
    m_fixture->progress.clearCancelRequested();
    m_fixture->trace.setVisible(false);
    m_fixture->trace.setDetailTicked(false);
    m_context = LoginContext();
    m_messages.clear();
    m_answer = MessageBox::Yes;
    m_bizOrderTimer.stop();
    m_bizOrderTimer.setInterval(100);

    m_window = std::make_unique<QWidget>();
    m_window->resize(801, 600);
    const auto addButton = [this](const QString &caption, int tag) {
        auto *button = new QToolButton(m_window.get());
        button->setText(caption);
        button->setProperty("Tag", tag);
        return button;
    };
    m_widgets.loginSource = addButton(u"登录"_s, 0);
    m_widgets.loginObject = addButton(u"登录"_s, 0);
    m_widgets.usersSource = new QComboBox(m_window.get());
    m_widgets.usersObject = new QComboBox(m_window.get());
    for (const auto &[box, name, password] :
         {std::tuple{m_widgets.usersSource.data(), u"buyer01"_s, u"buy-secret-01"_s},
          std::tuple{m_widgets.usersSource.data(), u"checkcode01"_s, u"buy-secret-03"_s},
          std::tuple{m_widgets.usersSource.data(), u"buyer02"_s, u"not-the-password"_s},
          std::tuple{m_widgets.usersSource.data(), u"   "_s, u"buy-secret-01"_s},
          std::tuple{m_widgets.usersObject.data(), u"seller01"_s, u"sell-secret-01"_s}}) {
        box->addItem(name, m_keys->StoredPasswordText(password, TrimText(name)));
    }
    m_widgets.getOrdersSource = new QPushButton(u"下载订单(买)"_s, m_window.get());
    m_widgets.getOrdersObject = new QPushButton(u"下载订单(卖)"_s, m_window.get());
    m_widgets.send = new QPushButton(u"开始批量发货"_s, m_window.get());
    for (QWidget *button : {m_widgets.getOrdersSource, m_widgets.getOrdersObject, m_widgets.send})
        button->setEnabled(false);
    m_widgets.loginPanel = new DraggablePanel(m_window.get());
    m_widgets.loginPanel->resize(420, 401);
    m_widgets.loginPanel->lower();
    m_window->show();

    m_buttons = std::make_unique<LoginButtons>(m_widgets);
    m_login = std::make_unique<MarketplaceLogin>(m_context, m_fixture->progress, m_fixture->trace,
                                                 m_prompts, *m_keys, m_settings, *m_browser,
                                                 m_buttons->controls(&m_bizOrderTimer));
    m_buttons->follow(*m_login);
}

void TestMarketplaceLogin::cleanup()
{
    m_login.reset();
    m_buttons.reset();
    m_window.reset();
}

void TestMarketplaceLogin::cleanupTestCase()
{
    m_prompts.setAnswerer({});
    m_browser.reset();
    m_fixture.reset();
    m_simulator.reset();
}

void TestMarketplaceLogin::selectAccount(QComboBox *box, const QString &name)
{
    box->setCurrentIndex(box->findText(name));
    QVERIFY(box->currentIndex() >= 0);
}

bool TestMarketplaceLogin::panelInFront() const
{
    return m_window->children().constLast() == m_widgets.loginPanel;
}

QList<SimSubmission> TestMarketplaceLogin::loginSubmissions() const
{
    QList<SimSubmission> logins;
    for (const SimSubmission &submission : m_simulator->marketplace().submissions()) {
        if (submission.kind == u"login"_s)
            logins.append(submission);
    }
    return logins;
}

void TestMarketplaceLogin::buySideThenSellSide()
{
    QSignalSpy captions(&m_fixture->progress, &ProgressPanel::captionChanged);
    QSignalSpy placements(&m_fixture->progress, &ProgressPanel::placementRequested);

    selectAccount(m_widgets.usersSource, u"buyer01"_s);
    m_login->_LoginSourceClick();
    QCOMPARE(m_context.downloadMode, Side::Bought);
    QCOMPARE(m_context.currentBuyAccount, u"buyer01"_s);
    QCOMPARE(placements.constFirst().constFirst().value<Side>(), Side::Bought);
    // Centred on the window, rounded halves to even: (801 - 420) / 2 = 190.5, (600 - 401) / 2.
    QCOMPARE(m_widgets.loginPanel->pos(), QPoint(190, 100));
    QVERIFY(!panelInFront());
    QTRY_VERIFY_WITH_TIMEOUT(LoginButtons::tag(m_widgets.loginSource) == 1, pageWaitMs);

    QCOMPARE(m_widgets.loginSource->text(), u"注销登录"_s);
    QVERIFY(m_widgets.getOrdersSource->isEnabled());
    QVERIFY(!m_widgets.usersSource->isEnabled());
    QVERIFY(!m_widgets.getOrdersObject->isEnabled());
    QVERIFY(!m_widgets.send->isEnabled());
    QVERIFY(m_fixture->progress.isVisible());
    QVERIFY(!panelInFront());
    QVERIFY(!m_bizOrderTimer.isActive());
    QCOMPARE(captions.at(0).constFirst().toString(), u"正在登录中,请稍等...(淘宝帐号:buyer01)"_s);
    QCOMPARE(captions.at(1).constFirst().toString(), u"正在验证中...(buyer01)"_s);
    QCOMPARE(captions.constLast().constFirst().toString(), u"登录成功.(buyer01)"_s);

    const QList<SimSubmission> buyLogins = loginSubmissions();
    QCOMPARE(buyLogins.size(), 1);
    QCOMPARE(buyLogins.constFirst().account, u"buyer01"_s);
    QCOMPARE(buyLogins.constFirst().outcome, u"success"_s);

    // The sell side logs in while the success text still shows, and signs the buy side out.
    selectAccount(m_widgets.usersObject, u"seller01"_s);
    m_login->_LoginObjectClick();
    QCOMPARE(placements.constLast().constFirst().value<Side>(), Side::Sold);
    QTRY_VERIFY_WITH_TIMEOUT(LoginButtons::tag(m_widgets.loginObject) == 1, pageWaitMs);
    QCOMPARE(m_context.downloadMode, Side::Sold);
    QCOMPARE(m_context.currentSellAccount, u"seller01"_s);
    QVERIFY(m_widgets.getOrdersObject->isEnabled());
    QVERIFY(m_widgets.send->isEnabled());
    QVERIFY(!m_widgets.usersObject->isEnabled());
    QCOMPARE(LoginButtons::tag(m_widgets.loginSource), 0);
    QCOMPARE(m_widgets.loginSource->text(), u"登录"_s);
    QVERIFY(!m_widgets.getOrdersSource->isEnabled());
    QVERIFY(m_widgets.usersSource->isEnabled());
    QCOMPARE(m_fixture->progress.caption(), u"登录成功.(seller01)"_s);

    // The buy side's session was dropped before the sell side's login page was asked for.
    const QList<SimRequest> &requests = m_simulator->marketplace().requests();
    const auto sellLoginPage = std::find_if(requests.rbegin(), requests.rend(), [](const auto &r) {
        return r.method == u"GET"_s && r.path == u"/member/login.jhtml"_s;
    });
    QVERIFY(sellLoginPage != requests.rend());
    QCOMPARE(sellLoginPage->query, u"style=mini"_s);
    QVERIFY(sellLoginPage->sessionAccount.isEmpty());
    QVERIFY(m_messages.isEmpty());
}

void TestMarketplaceLogin::buySideButtonIgnoredWhileProgressShows()
{
    m_fixture->progress.show();
    selectAccount(m_widgets.usersSource, u"buyer01"_s);
    m_context.resumeAfterLogin = 1;
    m_login->_LoginSourceClick();
    QCOMPARE(m_context.resumeAfterLogin, 1);
    QVERIFY(m_context.loginAccountName.isEmpty());
    QVERIFY(!m_browser->Busy());
    QVERIFY(m_simulator->marketplace().requests().isEmpty());
}

void TestMarketplaceLogin::sellSideButtonWorksWhileProgressShows()
{
    m_fixture->progress.show();
    m_context.resumeAfterLogin = 1;
    selectAccount(m_widgets.usersObject, u"seller01"_s);
    m_login->_LoginObjectClick();
    QCOMPARE(m_context.resumeAfterLogin, 1); // left to the waiting download
    QTRY_VERIFY_WITH_TIMEOUT(LoginButtons::tag(m_widgets.loginObject) == 1, pageWaitMs);
    QVERIFY(m_bizOrderTimer.isActive());
}

void TestMarketplaceLogin::sellSideButtonIgnoredWhileARunIsUnderWay()
{
    // A batch between two of its steps: the panel is hidden, the run still under way.
    m_fixture->progress.setRunUnderWay(u"batch shipping"_s, true);
    const auto runEnds =
        qScopeGuard([this] { m_fixture->progress.setRunUnderWay(u"batch shipping"_s, false); });
    selectAccount(m_widgets.usersObject, u"seller01"_s);
    m_login->_LoginObjectClick();
    QVERIFY(!m_browser->Busy());
    QVERIFY(!m_fixture->progress.isVisible());
    QCOMPARE(LoginButtons::tag(m_widgets.loginObject), 0);
}

void TestMarketplaceLogin::emptyAccountIsRefused()
{
    selectAccount(m_widgets.usersSource, u"   "_s);
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_login->_LoginSourceClick();
    QCOMPARE(m_messages.size(), 1);
    // It says where accounts come from: a new seller has none yet.
    QCOMPARE(m_messages.constFirst().text,
             u"请选择要登录的帐号.\r\n还没有帐号时, 请先在菜单\"账号管理\"→\"账号管理...\"中添加: "
             u"买号用于向供货商下单, 卖号用于把商品卖给顾客."_s);
    QCOMPARE(m_messages.constFirst().caption, u"提示"_s);
    QCOMPARE(m_messages.constFirst().icon, MessageBox::Warning);
    QCOMPARE(QApplication::focusWidget(), m_widgets.usersSource.data());
    QVERIFY(!m_fixture->progress.isVisible());
    QVERIFY(!m_browser->Busy());
    // The context fields of the attempt are set all the same.
    QVERIFY(m_context.loginAccountName.isEmpty());
    QVERIFY(!m_context.loginStoredPassword.isEmpty());
}

void TestMarketplaceLogin::logOutQuestion_data()
{
    QTest::addColumn<bool>("sellSide");
    QTest::addColumn<MessageBox::Button>("answer");
    QTest::addColumn<bool>("signedOut");

    QTest::newRow("buy side, yes") << false << MessageBox::Yes << true;
    QTest::newRow("buy side, no") << false << MessageBox::No << false;
    QTest::newRow("sell side, yes") << true << MessageBox::Yes << true;
    QTest::newRow("sell side, no") << true << MessageBox::No << false;
}

void TestMarketplaceLogin::logOutQuestion()
{
    QFETCH(bool, sellSide);
    QFETCH(MessageBox::Button, answer);
    QFETCH(bool, signedOut);

    QAbstractButton *button = sellSide ? m_widgets.loginObject : m_widgets.loginSource;
    QComboBox *accounts = sellSide ? m_widgets.usersObject : m_widgets.usersSource;
    QWidget *download = sellSide ? m_widgets.getOrdersObject : m_widgets.getOrdersSource;
    selectAccount(accounts, sellSide ? u"seller01"_s : u"buyer01"_s);
    button->setProperty("Tag", 1);
    button->setText(u"注销登录"_s);
    download->setEnabled(true);
    m_widgets.send->setEnabled(sellSide);
    accounts->setEnabled(false);

    m_answer = answer;
    if (sellSide)
        m_login->_LoginObjectClick();
    else
        m_login->_LoginSourceClick();

    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.constFirst().text,
             sellSide ? u"是否要注销登录? (seller01)"_s : u"是否要注销登录? (buyer01)"_s);
    QCOMPARE(m_messages.constFirst().icon, MessageBox::Question);
    QCOMPARE(LoginButtons::tag(button), signedOut ? 0 : 1);
    QCOMPARE(button->text(), signedOut ? u"登录"_s : u"注销登录"_s);
    QCOMPARE(download->isEnabled(), !signedOut);
    QCOMPARE(accounts->isEnabled(), signedOut);
    if (sellSide)
        QCOMPARE(m_widgets.send->isEnabled(), !signedOut);
    QVERIFY(!m_browser->Busy()); // no page load either way
    QVERIFY(m_simulator->marketplace().requests().isEmpty());
}

void TestMarketplaceLogin::markedAccountNeedsTheOperatorsCode()
{
    QSignalSpy stopped(m_login.get(), &MarketplaceLogin::loginStopped);
    selectAccount(m_widgets.usersSource, u"checkcode01"_s);
    m_login->_LoginSourceClick();
    QTRY_VERIFY_WITH_TIMEOUT(panelInFront() && !m_fixture->progress.isVisible(), pageWaitMs);
    // Whoever waits for the login hears why it stopped.
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(stopped.first().at(0).value<Side>(), Side::Bought);
    QCOMPARE(stopped.first().at(1).toString(), u"淘宝要求输入验证码"_s);
    QCOMPARE(LoginButtons::tag(m_widgets.loginSource), 0);
    QCOMPARE(loginSubmissions().constLast().outcome, u"verification"_s);

    // The operator types the code and submits in the panel.
    const QString code = m_simulator->marketplace().login().verificationCode();
    QVERIFY(!code.isEmpty());
    const HtmlDocument document = m_browser->Document();
    document.elementByName(u"TPL_password"_s).setValue(u"buy-secret-03"_s);
    document.elementByName(u"TPL_checkcode"_s).setValue(code);
    document.getElementById(u"J_SubmitStatic"_s).click();
    QTRY_VERIFY_WITH_TIMEOUT(LoginButtons::tag(m_widgets.loginSource) == 1, pageWaitMs);
    QVERIFY(!panelInFront());
    QCOMPARE(m_fixture->progress.caption(), u"登录成功.(checkcode01)"_s);
}

void TestMarketplaceLogin::wrongPasswordResubmittedUntilCodeAsked()
{
    QSignalSpy stopped(m_login.get(), &MarketplaceLogin::loginStopped);
    selectAccount(m_widgets.usersSource, u"buyer02"_s);
    m_login->_LoginSourceClick();
    QTRY_VERIFY_WITH_TIMEOUT(panelInFront() && !m_fixture->progress.isVisible(), pageWaitMs);
    // The reason names the marketplace's refusal of the password, which brought the code.
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(stopped.first().at(1).toString(),
             u"登录失败: 您输入的密码和账户名不匹配，请重新输入。 淘宝要求输入验证码"_s);
    const QList<SimSubmission> logins = loginSubmissions();
    QCOMPARE(logins.size(), 3);
    for (const SimSubmission &login : logins) {
        QCOMPARE(login.account, u"buyer02"_s);
        QCOMPARE(login.outcome, u"wrong-password"_s);
    }
    QCOMPARE(LoginButtons::tag(m_widgets.loginSource), 0);
    QVERIFY(m_messages.isEmpty());
}

void TestMarketplaceLogin::networkErrorPage()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    BuildSettings unreachable = m_settings;
    unreachable.marketplaceLoginHost = u"http://127.0.0.1:%1"_s.arg(closed.serverPort());
    closed.close();
    m_login = std::make_unique<MarketplaceLogin>(m_context, m_fixture->progress, m_fixture->trace,
                                                 m_prompts, *m_keys, unreachable, *m_browser,
                                                 m_buttons->controls(&m_bizOrderTimer));
    m_buttons->follow(*m_login);

    QSignalSpy stopped(m_login.get(), &MarketplaceLogin::loginStopped);
    selectAccount(m_widgets.usersSource, u"buyer01"_s);
    m_login->_LoginSourceClick();
    QVERIFY(m_fixture->progress.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!m_messages.isEmpty(), pageWaitMs);
    QCOMPARE(m_messages.constFirst().text, u"无法正常访问互联网,请检查网络是否正常."_s);
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(stopped.first().at(1).toString(), u"无法正常访问互联网,请检查网络是否正常."_s);
    QCOMPARE(m_messages.constFirst().icon, MessageBox::Critical);
    QVERIFY(!m_fixture->progress.isVisible());
    QCOMPARE(LoginButtons::tag(m_widgets.loginSource), 0);
}

void TestMarketplaceLogin::loginPageWithoutFields()
{
    m_simulator->marketplace().login().settings().pageWithoutFields = true;
    QSignalSpy stopped(m_login.get(), &MarketplaceLogin::loginStopped);
    selectAccount(m_widgets.usersSource, u"buyer01"_s);
    m_login->_LoginSourceClick();
    QTRY_VERIFY_WITH_TIMEOUT(panelInFront() && !m_fixture->progress.isVisible(), pageWaitMs);
    QVERIFY(loginSubmissions().isEmpty());
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(stopped.first().at(1).toString(), u"登录页面没有帐号栏, 需要手动登录"_s);
    QCOMPARE(m_fixture->progress.caption(), u"正在验证中...(buyer01)"_s);
}

void TestMarketplaceLogin::oldBrowserNotice()
{
    m_widgets.loginPanel->raise();
    m_browser->Navigate(m_simulator->origin() + u"/ie6.htm"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!m_messages.isEmpty(), pageWaitMs);
    QCOMPARE(
        m_messages.constFirst().text,
        u"淘宝显示了\"浏览器版本过低\"的页面: 淘宝不再支持本程序内置的浏览器，请升级本程序。"_s);
    QCOMPARE(m_messages.constFirst().icon, MessageBox::Warning);
    QVERIFY(!panelInFront());
}

void TestMarketplaceLogin::oldEngineVersionIsNotSubmitted()
{
    m_login = std::make_unique<OldEngineLogin>(m_context, m_fixture->progress, m_fixture->trace,
                                               m_prompts, *m_keys, m_settings, *m_browser,
                                               m_buttons->controls(&m_bizOrderTimer));
    m_buttons->follow(*m_login);
    selectAccount(m_widgets.usersSource, u"buyer01"_s);
    m_login->_LoginSourceClick();
    QTRY_VERIFY_WITH_TIMEOUT(!m_messages.isEmpty(), pageWaitMs);
    QCOMPARE(m_messages.constFirst().text,
             u"内置浏览器无法自动提交登录页面.请点确定继续手动登录."_s);
    QCOMPARE(m_messages.constFirst().icon, MessageBox::Information);
    QTRY_VERIFY_WITH_TIMEOUT(panelInFront(), pageWaitMs);
    QVERIFY(m_fixture->progress.isVisible());
    QVERIFY(loginSubmissions().isEmpty());
    // The fields are filled for the operator.
    const HtmlDocument document = m_browser->Document();
    document.execScript(u"document.getElementById('J_StaticForm').setAttribute('data-filled', "
                        "document.getElementById('TPL_username_1').value + '/' + "
                        "document.getElementById('TPL_password_1').value)"_s);
    QCOMPARE(document.getElementById(u"J_StaticForm"_s).attribute(u"data-filled"_s),
             u"buyer01/buy-secret-01"_s);
}

void TestMarketplaceLogin::successRestartsDownloadOnlyWhenWaiting_data()
{
    QTest::addColumn<int>("resumeAfterLogin");
    QTest::addColumn<bool>("timerRestarted");

    QTest::newRow("no download waiting") << 0 << false;
    QTest::newRow("a download waiting") << 1 << true;
}

void TestMarketplaceLogin::successRestartsDownloadOnlyWhenWaiting()
{
    QFETCH(int, resumeAfterLogin);
    QFETCH(bool, timerRestarted);

    // The context of the login before the session expired.
    m_context.loginAccountName = u"buyer01"_s;
    m_context.loginStoredPassword =
        m_widgets.usersSource->itemData(m_widgets.usersSource->findText(u"buyer01"_s)).toString();
    m_context.downloadMode = Side::Bought;
    m_fixture->progress.setCaption(u"正在下载订单...(2/3)"_s);
    m_fixture->progress.show();

    if (resumeAfterLogin == 1) {
        m_login->LoginAgainForDownload();
        QCOMPARE(m_context.resumeAfterLogin, 1);
    } else {
        m_browser->EndBrowserSession();
        m_browser->Navigate(m_login->loginPageUrl());
    }
    QTRY_VERIFY_WITH_TIMEOUT(LoginButtons::tag(m_widgets.loginSource) == 1, pageWaitMs);
    QCOMPARE(m_bizOrderTimer.isActive(), timerRestarted);
    QCOMPARE(m_context.loginAccountName, u"buyer01"_s);
}

void TestMarketplaceLogin::closeLinkStopsTheResume()
{
    m_context.resumeAfterLogin = 1;
    m_fixture->progress.show();
    m_widgets.loginPanel->raise();
    m_login->RzURLLabel1Click();
    QCOMPARE(m_context.resumeAfterLogin, 0);
    QVERIFY(!panelInFront());
    QVERIFY(m_fixture->progress.isVisible());
}

void TestMarketplaceLogin::traceWhileDebugMemoShows()
{
    m_fixture->trace.setVisible(true);
    m_fixture->trace.setDetailTicked(true);
    const qsizetype before = m_fixture->trace.lines().size();
    selectAccount(m_widgets.usersSource, u"buyer01"_s);
    m_login->_LoginSourceClick();
    QTRY_VERIFY_WITH_TIMEOUT(LoginButtons::tag(m_widgets.loginSource) == 1, pageWaitMs);

    const QStringList lines = m_fixture->trace.lines().mid(before);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), u"*URL:"_s + m_login->loginPageUrl());
    QVERIFY(lines.at(1).startsWith(u"_WebBrowserLogin:<html"_s));
    QVERIFY(lines.at(1).contains(u"TPL_username"_s));
    QCOMPARE(lines.at(2), u"*URL:"_s + m_simulator->origin() + u"/my_taobao.htm"_s);
    QVERIFY(lines.at(3).contains(u"欢迎回来，buyer01"_s));
    for (const QString &line : lines)
        QVERIFY(!line.contains(u"buy-secret-01"_s));
}

void TestMarketplaceLogin::panelDraggedByItsSurface()
{
    QWidget *panel = m_widgets.loginPanel;
    panel->move(10, 20);
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(5, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(45, 35), panel->mapToGlobal(QPointF(45, 35)),
                     Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(panel, &move);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(45, 35));
    QCOMPARE(panel->pos(), QPoint(50, 50));
}

QTEST_MAIN(TestMarketplaceLogin)
#include "tst_marketplacelogin.moc"
