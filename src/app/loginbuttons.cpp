#include "app/loginbuttons.h"

#include "base/logincontext.h"

using namespace Qt::StringLiterals;

namespace {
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
} // namespace

LoginButtons::LoginButtons(LoginWidgets widgets, QObject *parent)
    : QObject(parent)
    , m_widgets(std::move(widgets))
{}

LoginControls LoginButtons::controls(QTimer *bizOrderTimer) const
{
    LoginControls controls;
    controls.chosenAccount = [widgets = m_widgets](Side side) {
        const QComboBox *box = side == Side::Bought ? widgets.usersSource : widgets.usersObject;
        LoginAccount account;
        if (!box)
            return account;
        account.text = box->currentText();
        if (box->currentIndex() >= 0)
            account.storedPassword = box->itemData(box->currentIndex(), Qt::UserRole).toString();
        return account;
    };
    controls.showsSignedIn = [widgets = m_widgets](Side side) {
        return tag(side == Side::Bought ? widgets.loginSource : widgets.loginObject) == 1;
    };
    controls.bizOrderTimer = bizOrderTimer;
    return controls;
}

void LoginButtons::follow(const MarketplaceLogin &login)
{
    connect(&login, &MarketplaceLogin::signedIn, this, [this](Side side) { showSide(side, true); });
    connect(&login, &MarketplaceLogin::signedOut, this,
            [this](Side side) { showSide(side, false); });
    connect(&login, &MarketplaceLogin::accountMissing, this, [this](Side side) {
        if (QComboBox *box = accountBox(side))
            box->setFocus();
    });
    connect(&login, &MarketplaceLogin::loginPanelCentreRequested, this, [this] {
        if (m_widgets.loginPanel)
            m_widgets.loginPanel->centreInParent();
    });
    connect(&login, &MarketplaceLogin::loginPanelFrontRequested, this, [this] {
        if (!m_widgets.loginPanel)
            return;
        m_widgets.loginPanel->show();
        m_widgets.loginPanel->raise();
    });
    connect(&login, &MarketplaceLogin::loginPanelBackRequested, this, [this] {
        if (m_widgets.loginPanel)
            m_widgets.loginPanel->lower();
    });
}

int LoginButtons::tag(const QAbstractButton *button)
{
    return button ? button->property("Tag").toInt() : 0;
}

QAbstractButton *LoginButtons::loginButton(Side side) const
{
    return side == Side::Bought ? m_widgets.loginSource : m_widgets.loginObject;
}

QComboBox *LoginButtons::accountBox(Side side) const
{
    return side == Side::Bought ? m_widgets.usersSource : m_widgets.usersObject;
}

void LoginButtons::showSide(Side side, bool signedIn)
{
    setEnabled(accountBox(side), !signedIn);
    setTag(loginButton(side), signedIn ? 1 : 0, signedIn ? signedInCaption : signedOutCaption);
    if (side == Side::Bought) {
        setEnabled(m_widgets.getOrdersSource, signedIn);
    } else {
        setEnabled(m_widgets.getOrdersObject, signedIn);
        setEnabled(m_widgets.send, signedIn);
    }
}
