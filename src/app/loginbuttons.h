#pragma once

#include "app/draggablepanel.h"
#include "browser/marketplacelogin.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QObject>
#include <QPointer>
#include <QWidget>

// The main window's controls around the marketplace login. The login buttons carry their state
// in the dynamic property "Tag" (0 signed out, 1 signed in); the account boxes hold each
// account's stored password text as item data (Qt::UserRole).
struct LoginWidgets
{
    QPointer<QAbstractButton> loginSource; // _LoginSource
    QPointer<QAbstractButton> loginObject; // _LoginObject
    QPointer<QComboBox> usersSource;       // _Users_SRC
    QPointer<QComboBox> usersObject;       // _Users_OBJ
    QPointer<QWidget> getOrdersSource;     // _GetOrders_Source
    QPointer<QWidget> getOrdersObject;     // _GetOrders_Object
    QPointer<QWidget> send;                // _Send
    QPointer<DraggablePanel> loginPanel;   // _PanelWebBrowserLogin, holding the login browser
};

// Shows what a marketplace login reports on the window's login controls, and answers what the
// login reads of them.
class LoginButtons : public QObject
{
    Q_OBJECT

public:
    explicit LoginButtons(LoginWidgets widgets, QObject *parent = nullptr);

    // What the login reads: the chosen accounts and the buttons' state, with the window's timer.
    [[nodiscard]] LoginControls controls(QTimer *bizOrderTimer) const;
    // Shows the login's signed-in and signed-out sides and moves its panel from now on.
    void follow(const MarketplaceLogin &login);

    // The state a login button shows: 1 signed in, 0 signed out.
    [[nodiscard]] static int tag(const QAbstractButton *button);

private:
    // The side's account box, login button and commands as signed in or signed out.
    void showSide(Side side, bool signedIn);

    [[nodiscard]] QAbstractButton *loginButton(Side side) const;
    [[nodiscard]] QComboBox *accountBox(Side side) const;

    LoginWidgets m_widgets;
};
