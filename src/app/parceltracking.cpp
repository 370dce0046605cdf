#include "app/parceltracking.h"

#include "app/boxprompts.h"
#include "app/shipmentwindows.h"
#include "base/logincontext.h"
#include "base/messagebox.h"
#include "base/progresspanel.h"
#include "browser/marketplacelogin.h"

#include <QSystemTrayIcon>

using namespace Qt::StringLiterals;

ParcelTracking::ParcelTracking(Store &store, WebBrowser &browser, ProgressPanel &panel,
                               const LoginContext &login, const MarketplaceLogin &marketplaceLogin,
                               const QString &tradeHost, QWidget *windowParent)
    : m_panel(panel)
    , m_login(login)
    , m_windowParent(windowParent)
    , m_walk(browser, store, panel, tradeHost)
    , m_bought(m_walk, store, panel, BoxPrompts::shared())
    , m_watch(store, m_walk, panel)
{
    // One side is signed in at a time: the login shows the other signed out.
    connect(&marketplaceLogin, &MarketplaceLogin::signedIn, this, [this](Side side) {
        (side == Side::Bought ? m_boughtSignedIn : m_soldSignedIn) = true;
    });
    connect(&marketplaceLogin, &MarketplaceLogin::signedOut, this, [this](Side side) {
        (side == Side::Bought ? m_boughtSignedIn : m_soldSignedIn) = false;
    });
    m_watch.setReadPermission([this] {
        m_watch.setSellAccount(m_login.currentSellAccountShort);
        return m_soldSignedIn;
    });
    connect(&m_watch, &ParcelWatch::noticeRaised, this, &ParcelTracking::showNotice);
    m_pollTimer.setObjectName(u"_TimerParcelWatch"_s);
    m_pollTimer.setInterval(pollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this,
            [this] { RunCommand([this] { m_watch.poll(); }); });
    m_pollTimer.start();
}

ParcelTracking::~ParcelTracking() = default;

void ParcelTracking::refreshBoughtTracks(bool quiet)
{
    if (!m_boughtSignedIn) {
        if (!quiet)
            MessageBox::warning(u"请先登录买家账号, 再刷新物流."_s);
        return;
    }
    RunCommand(
        [this, quiet] { static_cast<void>(m_bought.run(m_login.currentBuyAccountShort, quiet)); });
}

ParcelWatchWindow *ParcelTracking::showWatchWindow()
{
    if (!m_window) {
        m_window = new ParcelWatchWindow(m_watch, m_windowParent);
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_window, &ParcelWatchWindow::readRequested, this, &ParcelTracking::readWatchNow);
    }
    m_watch.setSellAccount(m_login.currentSellAccountShort);
    RunCommand([this] { m_watch.reload(); });
    m_window->show();
    m_window->raise();
    return m_window;
}

void ParcelTracking::showNotice(const QString &title, const QString &text)
{
    auto *tray = m_windowParent->findChild<QSystemTrayIcon *>(u"RzTrayIcon"_s);
    if (tray && tray->isVisible())
        tray->showMessage(title, text, QSystemTrayIcon::Warning);
}

void ParcelTracking::readWatchNow()
{
    // Under another session the marketplace answers every sale with no track at all.
    if (!m_soldSignedIn) {
        MessageBox::warning(u"请先登录卖家账号, 再读取物流."_s);
        return;
    }
    if (m_panel.isBusy())
        return;
    m_watch.setSellAccount(m_login.currentSellAccountShort);
    RunCommand([this] {
        if (const QString stopped = m_watch.readNow(); !stopped.isEmpty())
            MessageBox::warning(stopped);
    });
}
