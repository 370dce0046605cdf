#pragma once

#include <QHash>
#include <QRandomGenerator>
#include <QString>

class Marketplace;
class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;

// The marketplace's login: the login page "/member/login.jhtml" (name, password, the safe-login
// switch and a submit button whose script posts the form), the member home page
// "/my_taobao.htm", the log-out address and the old-browser notice "/ie6.htm".
//
// A right password starts a session and redirects to the member home page; a wrong one gives
// the login page again with its message shown. After `failuresBeforeVerification` wrong
// passwords for a name, and at every login of an account marked so, the page asks for the
// verification code ("请输入验证码") until it comes with the right code.
class LoginArea
{
public:
    struct Settings
    {
        bool pageWithoutFields = false; // the login page offers a QR code instead of the form
        int failuresBeforeVerification = 3;
    };

    static constexpr auto loginPath = "/member/login.jhtml";
    static constexpr auto memberHomePath = "/my_taobao.htm";
    static constexpr auto logoutPath = "/member/logout.jhtml";
    static constexpr auto oldBrowserPath = "/ie6.htm";

    explicit LoginArea(Marketplace &marketplace);

    void install(QHttpServer &server);

    [[nodiscard]] Settings &settings() { return m_settings; }

    // What another page of the marketplace answers in its own place once the session has ended:
    // the login form, or only the session message with a link to the login page.
    [[nodiscard]] QString sessionEndedPage(bool messageOnly);
    // The code the last verification page showed; empty before the first.
    [[nodiscard]] QString verificationCode() const { return m_verificationCode; }
    [[nodiscard]] int failures(const QString &accountName) const
    {
        return m_failures.value(accountName);
    }

private:
    enum class PageKind { Password, Verification, WithoutFields };

    [[nodiscard]] QHttpServerResponse showLoginPage(const QHttpServerRequest &request);
    [[nodiscard]] QHttpServerResponse submit(const QHttpServerRequest &request);
    [[nodiscard]] QHttpServerResponse showMemberHome(const QHttpServerRequest &request);
    [[nodiscard]] QString loginPage(PageKind kind, const QString &accountName,
                                    const QString &message);
    void reset();

    Marketplace &m_marketplace;
    Settings m_settings;
    QHash<QString, int> m_failures;
    QString m_verificationCode;
    QRandomGenerator m_random{20240301};
};
