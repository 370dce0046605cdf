#pragma once

#include "base/side.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class DebugTrace;
class KeyMaterial;
class ProgressPanel;
class WebBrowser;
struct BuildSettings;
struct LoginContext;

// The controls of the main window that the login reads and changes. The login buttons carry
// their state in the dynamic property "Tag" (0 signed out, 1 signed in); the account boxes hold
// each account's stored password text as item data (Qt::UserRole).
struct LoginControls
{
    QPointer<QAbstractButton> loginSource; // _LoginSource
    QPointer<QAbstractButton> loginObject; // _LoginObject
    QPointer<QComboBox> usersSource;       // _Users_SRC
    QPointer<QComboBox> usersObject;       // _Users_OBJ
    QPointer<QWidget> getOrdersSource;     // _GetOrders_Source
    QPointer<QWidget> getOrdersObject;     // _GetOrders_Object
    QPointer<QWidget> send;                // _Send
    QPointer<QWidget> loginPanel;          // _PanelWebBrowserLogin, holding the login browser
    QPointer<QTimer> bizOrderTimer;        // _TimerBizOrder
};

// Signs the process in with one stored marketplace account, buy side or sell side, by filling
// and submitting the marketplace's login form in the login browser, and recognises from each
// completed page whether the login succeeded or needs the operator's hand (a verification code,
// a form without its fields), or whether the network is missing. All browsers share one cookie
// store, so one side is signed in at a time.
class MarketplaceLogin : public QObject
{
    Q_OBJECT

public:
    MarketplaceLogin(LoginContext &context, ProgressPanel &progress, DebugTrace &trace,
                     const KeyMaterial &keys, const BuildSettings &settings, WebBrowser &browser,
                     LoginControls controls, QObject *parent = nullptr);

    // The marketplace's compact login page.
    [[nodiscard]] QString loginPageUrl() const;

    // The state a login button shows: 1 signed in, 0 signed out.
    [[nodiscard]] static int Tag(const QAbstractButton *button);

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
    // The sell account's login succeeded: its browsers share the session from now on.
    void sellAccountSignedIn();

protected:
    // The browser version the automatic submit depends on (versions 9 and 10 of the old engine
    // were filled but left for the operator to submit).
    [[nodiscard]] virtual QString browserVersion() const;

    // Pressing the mouse on the login panel's own surface drags the panel.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void logIn(Side side);
    void askAndLogOut(Side side);
    void showSignedIn(Side side);
    void showSignedOut(Side side);
    void fillAndSubmitLoginForm();
    void letTheOperatorLogIn();

    void centreLoginPanel();
    void bringLoginPanelToFront();
    void sendLoginPanelToBack();

    [[nodiscard]] QAbstractButton *loginButton(Side side) const;
    [[nodiscard]] QComboBox *accountBox(Side side) const;

    LoginContext &m_context;
    ProgressPanel &m_progress;
    DebugTrace &m_trace;
    const KeyMaterial &m_keys;
    WebBrowser &m_browser;
    LoginControls m_controls;
    QString m_loginOrigin;
    QString m_memberOrigin;

    quint64 m_documentsHandled = 0;
    bool m_loggingIn = false;
    bool m_draggingPanel = false;
    QPoint m_dragOffset;
};
