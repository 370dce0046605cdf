#pragma once

#include "base/side.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class DebugTrace;
class KeyMaterial;
class ProgressPanel;
class Prompts;
class WebBrowser;
struct BuildSettings;
struct LoginContext;

// The account chosen for a side: the account box's text and the account's stored password text.
struct LoginAccount
{
    QString text;
    QString storedPassword; // enciphered, as stored in _Account; empty when none is chosen
};

// What the login reads of the window that holds its buttons; the window shows the login's
// outcome from its signals. Without a window every side reads as signed out with no account.
struct LoginControls
{
    // The account chosen in the side's account box.
    std::function<LoginAccount(Side side)> chosenAccount;
    // Whether the side's login button shows signed in.
    std::function<bool(Side side)> showsSignedIn;
    QPointer<QTimer> bizOrderTimer; // _TimerBizOrder
};

// Signs the process in with one stored marketplace account, buy side or sell side, by filling
// and submitting the marketplace's login form in the login browser, and recognises from each
// completed page whether the login succeeded or needs the operator's hand (a verification code,
// a form without its fields), or whether the network is missing. All browsers share one cookie
// store, so one side is signed in at a time. It asks and tells the seller through its prompts.
class MarketplaceLogin : public QObject
{
    Q_OBJECT

public:
    MarketplaceLogin(LoginContext &context, ProgressPanel &progress, DebugTrace &trace,
                     Prompts &prompts, const KeyMaterial &keys, const BuildSettings &settings,
                     WebBrowser &browser, LoginControls controls, QObject *parent = nullptr);

    // The marketplace's compact login page.
    [[nodiscard]] QString loginPageUrl() const;

    // From the login's first page until a page decides it: signed in, the network missing, or
    // the operator's hand needed (a verification code, a form without its fields).
    [[nodiscard]] bool isLoggingIn() const { return m_loggingIn; }

public slots:
    // The login buttons: log in with the chosen account, or, when signed in, ask and log out.
    void _LoginSourceClick();
    void _LoginObjectClick();
    // Show one side signed out; nothing is sent to the marketplace.
    void ReLogin_Source();
    void ReLogin_Object();
    // Every completed document of the login browser.
    void _WebBrowserLoginDocumentComplete(const QString &url);
    // The login panel's "关闭" link: a waiting download no longer resumes.
    void RzURLLabel1Click();
    // The download run met the login page of an expired session: log in again with the same
    // account and side; the success page then restarts the download timer.
    void LoginAgainForDownload();

signals:
    // A side shows signed in or signed out.
    void signedIn(Side side);
    void signedOut(Side side);
    // The sell account's login succeeded: its browsers share the session from now on.
    void sellAccountSignedIn();
    // A login was asked for with no account chosen; the side's account box takes the focus.
    void accountMissing(Side side);
    // A login ended without signing in: the marketplace refused the password, asked for a
    // verification code or showed a page the login cannot fill, or the network is missing.
    // `reason` says which, as the seller reads it.
    void loginStopped(Side side, const QString &reason);
    // The login panel, which holds the login browser: centred over the window, brought to the
    // front for the operator's hand, or sent back behind the panes.
    void loginPanelCentreRequested();
    void loginPanelFrontRequested();
    void loginPanelBackRequested();

protected:
    // The browser version the automatic submit depends on (versions 9 and 10 of the old engine
    // were filled but left for the operator to submit).
    [[nodiscard]] virtual QString browserVersion() const;

private:
    void logIn(Side side);
    void askAndLogOut(Side side);
    void showSignedIn(Side side);
    void showSignedOut(Side side);
    void fillAndSubmitLoginForm();
    void letTheOperatorLogIn(const QString &reason);
    // Ends the login under way without a success.
    void stop(const QString &reason);
    // The marketplace's sentence on a login page that refused the form it was sent; empty when
    // the page shows none.
    [[nodiscard]] QString rejectionShown() const;

    [[nodiscard]] LoginAccount chosenAccount(Side side) const;
    [[nodiscard]] bool showsSignedIn(Side side) const;

    LoginContext &m_context;
    ProgressPanel &m_progress;
    DebugTrace &m_trace;
    Prompts &m_prompts;
    const KeyMaterial &m_keys;
    WebBrowser &m_browser;
    LoginControls m_controls;
    QString m_loginOrigin;
    QString m_memberOrigin;

    quint64 m_documentsHandled = 0;
    bool m_loggingIn = false;
    bool m_formSubmitted = false; // this login has sent its form
    QString m_lastRejection;      // the marketplace's last sentence refusing it
};
