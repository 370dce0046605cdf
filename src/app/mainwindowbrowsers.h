#pragma once

#include "browser/browserprofile.h"
#include "browser/marketplacelogin.h"
#include "browser/webbrowser.h"

#include <memory>

// The main window's four hidden browsers on their shared profile, and the login that runs in the
// login browser. Members go in reverse order: the login first, then the browsers with their
// pages, the profile last, as the engine cannot release a profile that still has pages. The views
// that show the pages belong to the browser panels.
struct MainWindowBrowsers
{
    std::unique_ptr<BrowserProfile> profile;
    std::unique_ptr<WebBrowser> login;  // _WebBrowserLogin, in _PanelWebBrowserLogin
    std::unique_ptr<WebBrowser> source; // _WebBrowserSource: order list queries
    std::unique_ptr<WebBrowser> get;    // _WebBrowserGet: order detail pages
    std::unique_ptr<WebBrowser> send;   // _WebBrowserSend: consign page
    std::unique_ptr<MarketplaceLogin> marketplaceLogin;
};
