#include "browser/marketplacelogin.h"

#include "base/debugtrace.h"
#include "base/logincontext.h"
#include "base/progresspanel.h"
#include "base/prompts.h"
#include "browser/browserprofile.h"
#include "browser/webbrowser.h"
#include "store/buildsettings.h"
#include "textutil/keymaterial.h"
#include "textutil/textutil.h"

using namespace Qt::StringLiterals;

namespace {
const QString loginPath = u"/member/login.jhtml"_s;
const QString memberHomePath = u"/my_taobao.htm"_s;
const QString oldBrowserPath = u"/ie6.htm"_s;

const QString networkErrorMarker = u"您可以尝试以下操作:"_s;
const QString verificationCodeMarker = u"请输入验证码"_s;

} // namespace

MarketplaceLogin::MarketplaceLogin(LoginContext &context, ProgressPanel &progress,
                                   DebugTrace &trace, Prompts &prompts, const KeyMaterial &keys,
                                   const BuildSettings &settings, WebBrowser &browser,
                                   LoginControls controls, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_progress(progress)
    , m_trace(trace)
    , m_prompts(prompts)
    , m_keys(keys)
    , m_browser(browser)
    , m_controls(std::move(controls))
    , m_loginOrigin(settings.marketplaceLoginHost)
    , m_memberOrigin(settings.marketplaceMemberHost)
{
    connect(&m_browser, &WebBrowser::OnDocumentComplete, this,
            &MarketplaceLogin::_WebBrowserLoginDocumentComplete);
}

QString MarketplaceLogin::loginPageUrl() const
{
    return m_loginOrigin + loginPath + u"?style=mini"_s;
}

QString MarketplaceLogin::browserVersion() const
{
    return GetBrowserVersion();
}

LoginAccount MarketplaceLogin::chosenAccount(Side side) const
{
    return m_controls.chosenAccount ? m_controls.chosenAccount(side) : LoginAccount();
}

bool MarketplaceLogin::showsSignedIn(Side side) const
{
    return m_controls.showsSignedIn && m_controls.showsSignedIn(side);
}

void MarketplaceLogin::_LoginSourceClick()
{
    if (m_progress.isBusy())
        return;
    if (showsSignedIn(Side::Bought)) {
        askAndLogOut(Side::Bought);
        return;
    }
    m_context.resumeAfterLogin = 0;
    logIn(Side::Bought);
}

void MarketplaceLogin::_LoginObjectClick()
{
    // Works while the progress panel shows, and leaves a waiting download's resume alone. Not
    // while a run is under way: a batch would post its next orders under another login, and the
    // session every browser shares ends here.
    if (m_progress.isRunUnderWay())
        return;
    if (showsSignedIn(Side::Sold)) {
        askAndLogOut(Side::Sold);
        return;
    }
    logIn(Side::Sold);
}

void MarketplaceLogin::askAndLogOut(Side side)
{
    // Unanswered (the program closes), the side is shown signed out all the same.
    if (m_prompts.ask({u"是否要注销登录? ("_s + chosenAccount(side).text + u')'}) !=
        Prompts::Answer::No)
        showSignedOut(side);
}

void MarketplaceLogin::logIn(Side side)
{
    const LoginAccount account = chosenAccount(side);
    const QString &accountText = account.text;

    m_context.loginAccountName = TrimText(accountText);
    m_context.loginStoredPassword = account.storedPassword;
    if (side == Side::Bought)
        m_context.currentBuyAccount = m_context.loginAccountName;
    else
        m_context.currentSellAccount = m_context.loginAccountName;
    m_context.downloadMode = side;

    if (m_context.loginAccountName.isEmpty()) {
        m_prompts.tell(Notice::warning(
            u"请选择要登录的帐号.\r\n还没有帐号时, 请先在菜单\"账号管理\"→\"账号管理...\"中添加: "
            u"买号用于向供货商下单, 卖号用于把商品卖给顾客."_s));
        emit accountMissing(side);
        return;
    }

    m_progress.ShowProcessPanel(side);
    m_progress.setCaption(u"正在登录中,请稍等...(淘宝帐号:"_s + accountText + u')');
    m_progress.show();

    m_loggingIn = true;
    m_formSubmitted = false;
    m_lastRejection.clear();
    m_browser.EndBrowserSession(); // the previous login of either side ends here
    emit loginPanelCentreRequested();
    m_browser.Navigate(loginPageUrl());
}

void MarketplaceLogin::LoginAgainForDownload()
{
    m_context.resumeAfterLogin = 1;
    m_loggingIn = true;
    m_formSubmitted = false;
    m_lastRejection.clear();
    m_browser.EndBrowserSession();
    m_browser.Navigate(loginPageUrl());
}

void MarketplaceLogin::ReLogin_Source()
{
    showSignedOut(Side::Bought);
}

void MarketplaceLogin::ReLogin_Object()
{
    showSignedOut(Side::Sold);
}

void MarketplaceLogin::showSignedOut(Side side)
{
    emit signedOut(side);
}

void MarketplaceLogin::showSignedIn(Side side)
{
    emit signedIn(side);
    if (side == Side::Sold)
        emit sellAccountSignedIn();
}

void MarketplaceLogin::_WebBrowserLoginDocumentComplete(const QString &url)
{
    ++m_documentsHandled;
    const QString source = m_browser.GetDocumentSource();
    if (m_trace.isVisible()) {
        m_trace.addLine(u"*URL:"_s + url);
        if (m_trace.isDetailTicked())
            m_trace.addLine(u"_WebBrowserLogin:"_s + source);
    }

    if (source.contains(networkErrorMarker)) {
        const QString reason = u"无法正常访问互联网,请检查网络是否正常."_s;
        m_prompts.tell(Notice::error(reason));
        m_progress.hide();
        stop(reason);
        return;
    }
    if (source.contains(verificationCodeMarker)) {
        // After refused passwords the code is the marketplace's answer to them.
        letTheOperatorLogIn(m_lastRejection.isEmpty()
                                ? u"淘宝要求输入验证码"_s
                                : u"登录失败: "_s + m_lastRejection + u" 淘宝要求输入验证码"_s);
        return;
    }
    if (url.startsWith(m_loginOrigin + loginPath, Qt::CaseInsensitive)) {
        if (m_formSubmitted) {
            if (const QString rejection = rejectionShown(); !rejection.isEmpty())
                m_lastRejection = rejection;
        }
        fillAndSubmitLoginForm();
        return;
    }
    if (url.startsWith(m_memberOrigin + oldBrowserPath)) {
        emit loginPanelBackRequested();
        const QString reason =
            u"淘宝显示了\"浏览器版本过低\"的页面: 淘宝不再支持本程序内置的浏览器，请升级本程序。"_s;
        m_prompts.tell(Notice::warning(reason));
        stop(reason);
        return;
    }
    if (url.startsWith(m_memberOrigin + memberHomePath)) {
        m_loggingIn = false;
        emit loginPanelBackRequested();
        const QString signedIn = u"登录成功.("_s + TrimText(m_context.loginAccountName) + u')';
        // A download that waited for this login goes on under the panel; else the login is done.
        if (m_context.resumeAfterLogin == 1)
            m_progress.setCaption(signedIn);
        else
            m_progress.finish(signedIn);
        if (m_context.downloadMode == Side::Bought) {
            showSignedIn(Side::Bought);
            showSignedOut(Side::Sold);
        } else if (m_context.downloadMode == Side::Sold) {
            showSignedIn(Side::Sold);
            showSignedOut(Side::Bought);
        }
        if (m_context.resumeAfterLogin == 1 && m_controls.bizOrderTimer)
            m_controls.bizOrderTimer->start();
    }
}

void MarketplaceLogin::fillAndSubmitLoginForm()
{
    m_progress.setCaption(u"正在验证中...("_s + m_context.loginAccountName + u')');
    const QString password =
        m_keys.PlainPassword(m_context.loginStoredPassword, m_context.loginAccountName);

    const HtmlDocument document = m_browser.Document();
    const HtmlElement userName = document.elementByName(u"TPL_username"_s);
    if (userName.isNull()) {
        letTheOperatorLogIn(u"登录页面没有帐号栏, 需要手动登录"_s);
        return;
    }
    userName.setValue(m_context.loginAccountName);

    const HtmlElement safeLogin = document.getElementById(u"J_SafeLoginCheck"_s);
    safeLogin.setAttribute(u"checked"_s, u"true"_s);
    safeLogin.click();

    const HtmlElement passwordField = document.elementByName(u"TPL_password"_s);
    if (passwordField.isNull()) {
        letTheOperatorLogIn(u"登录页面没有密码栏, 需要手动登录"_s);
        return;
    }
    passwordField.setValue(password);

    const QString version = browserVersion();
    if (version == u"9.0000"_s || version == u"10.0000"_s) {
        m_loggingIn = false; // the operator submits
        m_prompts.tell(
            Notice::information(u"内置浏览器无法自动提交登录页面.请点确定继续手动登录."_s));
    } else {
        m_formSubmitted = true;
        document.getElementById(u"J_SubmitStatic"_s).click();
    }
    emit loginPanelFrontRequested(); // the progress panel stays up
}

void MarketplaceLogin::letTheOperatorLogIn(const QString &reason)
{
    emit loginPanelCentreRequested();
    emit loginPanelFrontRequested();
    m_progress.hide();
    stop(reason);
}

void MarketplaceLogin::stop(const QString &reason)
{
    m_loggingIn = false;
    emit loginStopped(m_context.downloadMode, reason);
}

QString MarketplaceLogin::rejectionShown() const
{
    const HtmlElement message = m_browser.Document().getElementById(u"J_Message"_s);
    if (message.isNull() ||
        message.attribute(u"style"_s).remove(u' ').contains(u"display:none"_s, Qt::CaseInsensitive))
        return {};
    return message.innerText().simplified();
}

void MarketplaceLogin::RzURLLabel1Click()
{
    m_context.resumeAfterLogin = 0;
    emit loginPanelBackRequested();
}
