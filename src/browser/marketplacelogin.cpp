#include "browser/marketplacelogin.h"

#include "base/debugtrace.h"
#include "base/logincontext.h"
#include "base/messagebox.h"
#include "base/progresspanel.h"
#include "browser/browserprofile.h"
#include "browser/webbrowser.h"
#include "store/buildsettings.h"
#include "textutil/keymaterial.h"
#include "textutil/textutil.h"

#include <QMouseEvent>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
const QString loginPath = u"/member/login.jhtml"_s;
const QString memberHomePath = u"/my_taobao.htm"_s;
const QString oldBrowserPath = u"/ie6.htm"_s;

const QString networkErrorMarker = u"您可以尝试以下操作:"_s;
const QString verificationCodeMarker = u"请输入验证码"_s;

const QString signedOutCaption = u"登录"_s;
const QString signedInCaption = u"注销登录"_s;

void setTag(QAbstractButton *button, int tag, const QString &caption)
{
    if (!button)
        return;
    button->setProperty("Tag", tag);
    button->setText(caption);
}

void setEnabled(QWidget *widget, bool enabled)
{
    if (widget)
        widget->setEnabled(enabled);
}

// Halves go to the even neighbour, as the window positions were always rounded.
int roundHalfEven(double value)
{
    return static_cast<int>(std::nearbyint(value));
}
} // namespace

MarketplaceLogin::MarketplaceLogin(LoginContext &context, ProgressPanel &progress,
                                   DebugTrace &trace, const KeyMaterial &keys,
                                   const BuildSettings &settings, WebBrowser &browser,
                                   LoginControls controls, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_progress(progress)
    , m_trace(trace)
    , m_keys(keys)
    , m_browser(browser)
    , m_controls(std::move(controls))
    , m_loginOrigin(settings.marketplaceLoginHost)
    , m_memberOrigin(settings.marketplaceMemberHost)
{
    connect(&m_browser, &WebBrowser::OnDocumentComplete, this,
            &MarketplaceLogin::_WebBrowserLoginDocumentComplete);
    if (m_controls.loginPanel)
        m_controls.loginPanel->installEventFilter(this);
}

QString MarketplaceLogin::loginPageUrl() const
{
    return m_loginOrigin + loginPath + u"?style=mini"_s;
}

int MarketplaceLogin::Tag(const QAbstractButton *button)
{
    return button ? button->property("Tag").toInt() : 0;
}

QString MarketplaceLogin::browserVersion() const
{
    return GetBrowserVersion();
}

QAbstractButton *MarketplaceLogin::loginButton(Side side) const
{
    return side == Side::Bought ? m_controls.loginSource : m_controls.loginObject;
}

QComboBox *MarketplaceLogin::accountBox(Side side) const
{
    return side == Side::Bought ? m_controls.usersSource : m_controls.usersObject;
}

void MarketplaceLogin::_LoginSourceClick()
{
    if (m_progress.isBusy())
        return;
    if (Tag(m_controls.loginSource) == 1) {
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
    if (Tag(m_controls.loginObject) == 1) {
        askAndLogOut(Side::Sold);
        return;
    }
    logIn(Side::Sold);
}

void MarketplaceLogin::askAndLogOut(Side side)
{
    QComboBox *accounts = accountBox(side);
    const QString accountText = accounts ? accounts->currentText() : QString();
    const QMessageBox::StandardButton answer =
        MessageBox::show({u"是否要注销登录? ("_s + accountText + u')', MessageBox::notice(),
                          QMessageBox::Question, QMessageBox::Yes | QMessageBox::No});
    if (answer != QMessageBox::No)
        showSignedOut(side);
}

void MarketplaceLogin::logIn(Side side)
{
    QComboBox *accounts = accountBox(side);
    const QString accountText = accounts ? accounts->currentText() : QString();
    const int index = accounts ? accounts->currentIndex() : -1;

    m_context.loginAccountName = TrimText(accountText);
    m_context.loginStoredPassword =
        index >= 0 ? accounts->itemData(index, Qt::UserRole).toString() : QString();
    if (side == Side::Bought)
        m_context.currentBuyAccount = m_context.loginAccountName;
    else
        m_context.currentSellAccount = m_context.loginAccountName;
    m_context.downloadMode = side;

    if (m_context.loginAccountName.isEmpty()) {
        MessageBox::warning(u"请选择要登录的帐号."_s);
        if (accounts)
            accounts->setFocus();
        return;
    }

    m_progress.ShowProcessPanel(side);
    m_progress.setCaption(u"正在登录中,请稍等...(淘宝帐号:"_s + accountText + u')');
    m_progress.show();

    m_loggingIn = true;
    m_browser.EndBrowserSession(); // the previous login of either side ends here
    centreLoginPanel();
    m_browser.Navigate(loginPageUrl());
}

void MarketplaceLogin::LoginAgainForDownload()
{
    m_context.resumeAfterLogin = 1;
    m_loggingIn = true;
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
    setEnabled(accountBox(side), true);
    setTag(loginButton(side), 0, signedOutCaption);
    if (side == Side::Bought) {
        setEnabled(m_controls.getOrdersSource, false);
    } else {
        setEnabled(m_controls.getOrdersObject, false);
        setEnabled(m_controls.send, false);
    }
}

void MarketplaceLogin::showSignedIn(Side side)
{
    setEnabled(accountBox(side), false);
    setTag(loginButton(side), 1, signedInCaption);
    if (side == Side::Bought) {
        setEnabled(m_controls.getOrdersSource, true);
    } else {
        setEnabled(m_controls.getOrdersObject, true);
        setEnabled(m_controls.send, true);
        emit sellAccountSignedIn();
    }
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
        m_loggingIn = false;
        MessageBox::error(u"无法正常访问互联网,请检查网络是否正常."_s);
        m_progress.hide();
        return;
    }
    if (source.contains(verificationCodeMarker)) {
        m_loggingIn = false;
        m_progress.hide();
        centreLoginPanel();
        bringLoginPanelToFront();
        return;
    }
    if (url.startsWith(m_loginOrigin + loginPath, Qt::CaseInsensitive)) {
        fillAndSubmitLoginForm();
        return;
    }
    if (url.startsWith(m_memberOrigin + oldBrowserPath)) {
        m_loggingIn = false;
        sendLoginPanelToBack();
        MessageBox::warning(u"检测到本机环境浏览器为IE6,淘宝已不支持，请升级至IE8以上版本。"_s);
        return;
    }
    if (url.startsWith(m_memberOrigin + memberHomePath)) {
        m_loggingIn = false;
        sendLoginPanelToBack();
        m_progress.setCaption(u"登录成功.("_s + TrimText(m_context.loginAccountName) + u')');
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
        letTheOperatorLogIn();
        return;
    }
    userName.setValue(m_context.loginAccountName);

    const HtmlElement safeLogin = document.getElementById(u"J_SafeLoginCheck"_s);
    safeLogin.setAttribute(u"checked"_s, u"true"_s);
    safeLogin.click();

    const HtmlElement passwordField = document.elementByName(u"TPL_password"_s);
    if (passwordField.isNull()) {
        letTheOperatorLogIn();
        return;
    }
    passwordField.setValue(password);

    const QString version = browserVersion();
    if (version == u"9.0000"_s || version == u"10.0000"_s) {
        m_loggingIn = false; // the operator submits
        MessageBox::information(u"您操作系统使用的不是IE8,无法自动登录.请点确定继续手动登录."_s);
    } else {
        document.getElementById(u"J_SubmitStatic"_s).click();
    }
    bringLoginPanelToFront(); // the progress panel stays up
}

void MarketplaceLogin::letTheOperatorLogIn()
{
    m_loggingIn = false;
    centreLoginPanel();
    bringLoginPanelToFront();
    m_progress.hide();
}

void MarketplaceLogin::RzURLLabel1Click()
{
    m_context.resumeAfterLogin = 0;
    sendLoginPanelToBack();
}

void MarketplaceLogin::centreLoginPanel()
{
    QWidget *panel = m_controls.loginPanel;
    if (!panel || !panel->parentWidget())
        return;
    const QWidget *window = panel->parentWidget();
    panel->move(roundHalfEven(window->width() / 2.0 - panel->width() / 2.0),
                roundHalfEven(window->height() / 2.0 - panel->height() / 2.0));
}

void MarketplaceLogin::bringLoginPanelToFront()
{
    if (!m_controls.loginPanel)
        return;
    m_controls.loginPanel->show();
    m_controls.loginPanel->raise();
}

void MarketplaceLogin::sendLoginPanelToBack()
{
    if (m_controls.loginPanel)
        m_controls.loginPanel->lower();
}

bool MarketplaceLogin::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *panel = m_controls.loginPanel;
    if (watched != panel || !panel->parentWidget())
        return QObject::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() != Qt::LeftButton)
            break;
        m_draggingPanel = true;
        m_dragOffset = press->globalPosition().toPoint() - panel->pos();
        return true;
    }
    case QEvent::MouseMove:
        if (m_draggingPanel) {
            const auto *move = static_cast<QMouseEvent *>(event);
            panel->move(move->globalPosition().toPoint() - m_dragOffset);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_draggingPanel) {
            m_draggingPanel = false;
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
