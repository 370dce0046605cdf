#include "loginarea.h"

#include "marketplace.h"
#include "simpage.h"

#include <QHttpServer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

QString path(const char *literal)
{
    return QString::fromLatin1(literal);
}

const QString pageStyle = uR"(body { font-family: sans-serif; background: #f5f5f5; }
.login-panel { width: 320px; margin: 40px auto; padding: 20px; background: #fff; }
.field { margin: 10px 0; }
.login-msg p { color: #c00; }
)"_s;

// The safe-login switch hides the plain password field while it is on, as the marketplace's
// security control takes the password then; the submit button posts the form by script.
const QString loginScript = uR"(<script>
function switchSafeLogin(box) {
    var password = document.getElementById('TPL_password_1');
    var control = document.getElementById('J_SafeControl');
    password.disabled = box.checked;
    password.style.display = box.checked ? 'none' : '';
    control.style.display = box.checked ? '' : 'none';
}
function submitStaticForm() {
    document.getElementById('J_StaticForm').submit();
}
</script>
)"_s;

} // namespace

LoginArea::LoginArea(Marketplace &marketplace)
    : m_marketplace(marketplace)
{
    m_marketplace.addResetHook([this] { reset(); });
}

void LoginArea::reset()
{
    m_settings = Settings();
    m_failures.clear();
    m_verificationCode.clear();
}

void LoginArea::install(QHttpServer &server)
{
    server.route(path(loginPath), QHttpServerRequest::Method::Get,
                 [this](const QHttpServerRequest &request) { return showLoginPage(request); });
    server.route(path(loginPath), QHttpServerRequest::Method::Post,
                 [this](const QHttpServerRequest &request) { return submit(request); });
    server.route(path(memberHomePath), QHttpServerRequest::Method::Get,
                 [this](const QHttpServerRequest &request) { return showMemberHome(request); });
    server.route(path(logoutPath), QHttpServerRequest::Method::Get,
                 [this](const QHttpServerRequest &request) {
                     m_marketplace.endSession(request);
                     return Marketplace::redirect(path(loginPath) + u"?style=mini"_s);
                 });
    server.route(path(oldBrowserPath), QHttpServerRequest::Method::Get, [] {
        return Marketplace::htmlPage(
            PageHead(u"升级浏览器"_s, pageStyle) +
            u"</head><body><p>您的浏览器版本过低，请升级。</p></body></html>"_s);
    });
}

QString LoginArea::sessionEndedPage(bool messageOnly)
{
    const QString message = u"您的登录已过期，请重新登录。"_s;
    if (!messageOnly)
        return loginPage(PageKind::Password, QString(), message);
    return PageHead(u"淘宝网 - 登录超时"_s, pageStyle) + u"</head>\n<body>\n"_s +
           u"<div style=\"display:block\" id=\"J_Message\" class=\"login-msg msg\">"
           "<p class=\"error\">%1</p></div>\n"
           "<p><a href=\"/member/login.jhtml?style=mini\">重新登录</a></p>\n</body>\n</html>\n"_s
               .arg(message);
}

QHttpServerResponse LoginArea::showLoginPage(const QHttpServerRequest &request)
{
    const bool passwordAsked = request.query().queryItemValue(u"mode"_s) == u"password"_s;
    const PageKind kind = m_settings.pageWithoutFields && !passwordAsked ? PageKind::WithoutFields
                                                                         : PageKind::Password;
    return Marketplace::htmlPage(loginPage(kind, QString(), QString()));
}

QHttpServerResponse LoginArea::submit(const QHttpServerRequest &request)
{
    const QByteArray body = request.body();
    const QString name = Marketplace::formValue(body, u"TPL_username"_s);
    const QString password = Marketplace::formValue(body, u"TPL_password"_s);
    const QString code = Marketplace::formValue(body, u"TPL_checkcode"_s);
    const SimAccount *account = m_marketplace.data().account(name);

    const bool codeAsked = (account && account->verificationCode) ||
                           m_failures.value(name) >= m_settings.failuresBeforeVerification;
    if (codeAsked && (m_verificationCode.isEmpty() || code != m_verificationCode)) {
        m_marketplace.recordSubmission({u"login"_s, name, u"verification"_s, {}});
        const QString message = code.isEmpty() ? QString() : u"验证码错误，请重新输入。"_s;
        return Marketplace::htmlPage(loginPage(PageKind::Verification, name, message));
    }

    if (!account || account->password != password) {
        const int failures = ++m_failures[name];
        m_marketplace.recordSubmission({u"login"_s, name, u"wrong-password"_s, {}});
        const QString message = u"您输入的密码和账户名不匹配，请重新输入。"_s;
        const PageKind kind = failures >= m_settings.failuresBeforeVerification
                                  ? PageKind::Verification
                                  : PageKind::Password;
        return Marketplace::htmlPage(loginPage(kind, name, message));
    }

    m_failures.remove(name);
    m_verificationCode.clear();
    m_marketplace.recordSubmission({u"login"_s, name, u"success"_s, {}});
    const QString token = m_marketplace.startSession(account->name);
    QHttpServerResponse response = Marketplace::redirect(path(memberHomePath));
    response.addHeader("Set-Cookie", QByteArray(Marketplace::sessionCookieName) + '=' +
                                         token.toLatin1() + "; Path=/; HttpOnly");
    // A lasting cookie beside the session, as the marketplace remembers the last nickname.
    response.addHeader("Set-Cookie", "tracknick=" + QUrl::toPercentEncoding(account->nick) +
                                         "; Path=/; Max-Age=2592000");
    return response;
}

QHttpServerResponse LoginArea::showMemberHome(const QHttpServerRequest &request)
{
    const SimAccount *account = m_marketplace.sessionAccount(request);
    if (!account)
        return Marketplace::redirect(path(loginPath) + u"?style=mini"_s);
    const QString nick = account->nick.toHtmlEscaped();
    return Marketplace::htmlPage(
        PageHead(u"我的淘宝"_s, pageStyle) + u"</head>\n<body>\n<div class=\"site-nav\">"_s +
        u"<a class=\"j_UserNick sn-user-nick\" title=\"%1\" href=\"/my_taobao.htm\">%1</a> "_s.arg(
            nick) +
        u"<a href=\"/member/logout.jhtml\">退出</a></div>\n<h1>我的淘宝</h1>\n"_s +
        u"<p class=\"welcome\">欢迎回来，%1</p>\n</body>\n</html>\n"_s.arg(nick));
}

QString LoginArea::loginPage(PageKind kind, const QString &accountName, const QString &message)
{
    QString html = PageHead(u"淘宝网 - 登录"_s, pageStyle) + loginScript + u"</head>\n<body>\n"_s +
                   u"<div class=\"login-panel\">\n"_s;
    if (kind == PageKind::WithoutFields) {
        html += uR"(<h2>手机扫码，安全登录</h2>
<div class="qrcode-login"><div class="qrcode-img">[二维码]</div>
<p>打开手机淘宝扫一扫登录</p>
<a href="/member/login.jhtml?style=mini&amp;mode=password">密码登录</a></div>
)"_s;
    } else {
        // The hidden message block is the marker by which the order pages recognise the login
        // form; a rejected login shows it.
        const QString messageStyle = message.isEmpty() ? u"display:none"_s : u"display:block"_s;
        const bool verification = kind == PageKind::Verification;
        html += u"<h2>密码登录</h2>\n"_s +
                u"<div style=\"%1\" id=\"J_Message\" class=\"login-msg msg\"><p class=\"error\">%2"
                "</p></div>\n"_s.arg(messageStyle, message.toHtmlEscaped()) +
                u"<form id=\"J_StaticForm\" action=\"/member/login.jhtml\" method=\"post\">\n"_s +
                u"<input type=\"hidden\" name=\"style\" value=\"mini\">\n"_s +
                u"<div class=\"field\"><label for=\"TPL_username_1\">账户名：</label>"
                "<input type=\"text\" id=\"TPL_username_1\" name=\"TPL_username\" value=\"%1\">"
                "</div>\n"_s.arg(accountName.toHtmlEscaped());
        // The verification page leaves the security control off, for the user to type.
        const QString safeOn = verification ? QString() : u" checked"_s;
        html +=
            u"<div class=\"field\"><label><input type=\"checkbox\" id=\"J_SafeLoginCheck\"%1"
            " onclick=\"switchSafeLogin(this)\">安全控件登录</label></div>\n"_s.arg(safeOn) +
            u"<div class=\"field\"><label for=\"TPL_password_1\">密码：</label>"
            "<span id=\"J_SafeControl\" class=\"safe-control\"%1>请输入安全控件中的密码</span>"
            "<input type=\"password\" id=\"TPL_password_1\" name=\"TPL_password\"%2></div>\n"_s.arg(
                verification ? u" style=\"display:none\""_s : QString(),
                verification ? QString() : u" disabled style=\"display:none\""_s);
        if (verification) {
            m_verificationCode = QString::number(1000 + m_random.bounded(9000));
            html += u"<div class=\"field checkcode\"><label for=\"J_CodeInput\">请输入验证码"
                    "</label><input type=\"text\" id=\"J_CodeInput\" name=\"TPL_checkcode\" "
                    "maxlength=\"4\"><span id=\"J_CheckCodeImg\" class=\"checkcode-img\">%1"
                    "</span></div>\n"_s.arg(m_verificationCode);
        }
        html += u"<div class=\"submit\"><button type=\"button\" id=\"J_SubmitStatic\" "
                "class=\"J_Submit\" onclick=\"submitStaticForm()\">登 录</button></div>\n"
                "</form>\n"_s;
    }
    html += u"</div>\n</body>\n</html>\n"_s;
    return html;
}
