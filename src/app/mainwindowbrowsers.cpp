#include "app/mainwindowbrowsers.h"
#include "app/mainwindow.h"

#include "app/boxprompts.h"
#include "app/datamodule.h"
#include "app/draggablepanel.h"
#include "app/loginbuttons.h"
#include "base/busyregistry.h"

#include <QAbstractButton>
#include <QLayout>
#include <QWebEngineView>

void MainWindow::buildBrowsers()
{
    m_browsers = std::make_unique<MainWindowBrowsers>();
    m_browsers->profile = std::make_unique<BrowserProfile>(BrowserOptions::fromEnvironment());
    const auto makeBrowser = [this](const char *name, const char *panelName) {
        auto browser = std::make_unique<WebBrowser>(*m_browsers->profile, m_progress, m_debugTrace,
                                                    QLatin1String(name));
        if (QWidget *panel = browserPanel(QLatin1String(panelName)); panel && panel->layout()) {
            // The view only shows the page; the browser keeps the page when the view goes.
            auto *view = new QWebEngineView(panel);
            view->setObjectName(browser->objectName());
            view->setPage(browser->page());
            panel->layout()->addWidget(view);
        }
        return browser;
    };
    m_browsers->login = makeBrowser("_WebBrowserLogin", "_PanelWebBrowserLogin");
    m_browsers->source = makeBrowser("_WebBrowserSource", "_PanelWebBrowserSource");
    m_browsers->get = makeBrowser("_WebBrowserGet", "_PanelWebBrowserGet");
    m_browsers->send = makeBrowser("_WebBrowserSend", "_PanelWebBrowserSend");

    LoginWidgets widgets;
    widgets.loginSource = findChild<QAbstractButton *>(QStringLiteral("_LoginSource"));
    widgets.loginObject = findChild<QAbstractButton *>(QStringLiteral("_LoginObject"));
    widgets.usersSource = pane(Side::Bought).accounts;
    widgets.usersObject = pane(Side::Sold).accounts;
    widgets.getOrdersSource = findChild<QWidget *>(QStringLiteral("_GetOrders_Source"));
    widgets.getOrdersObject = findChild<QWidget *>(QStringLiteral("_GetOrders_Object"));
    widgets.send = findChild<QWidget *>(QStringLiteral("_Send"));
    widgets.loginPanel = m_loginPanel;
    auto *loginButtons = new LoginButtons(widgets, this);
    m_browsers->marketplaceLogin = std::make_unique<MarketplaceLogin>(
        m_login, m_progress, m_debugTrace, BoxPrompts::shared(), m_data.keys(), m_data.settings(),
        *m_browsers->login, loginButtons->controls(&m_downloadTimer));
    loginButtons->follow(*m_browsers->marketplaceLogin);

    MarketplaceLogin *login = m_browsers->marketplaceLogin.get();
    BusyRegistry::addSource(login, QStringLiteral("login"),
                            [login] { return login->isLoggingIn(); });
    for (WebBrowser *browser : {m_browsers->login.get(), m_browsers->source.get(),
                                m_browsers->get.get(), m_browsers->send.get()}) {
        BusyRegistry::addSource(browser, QStringLiteral("browser load"),
                                [browser] { return browser->Busy(); });
    }
}
