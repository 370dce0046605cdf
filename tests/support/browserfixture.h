#pragma once

#include "base/debugtrace.h"
#include "base/progresspanel.h"
#include "browser/browserprofile.h"
#include "browser/webbrowser.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The shell state and a loopback-only profile every browser test starts from.
struct BrowserFixture
{
    ProgressPanel progress;
    DebugTrace trace;
    std::unique_ptr<BrowserProfile> profile =
        std::make_unique<BrowserProfile>(BrowserOptions{.loopbackOnly = true});

    [[nodiscard]] std::unique_ptr<WebBrowser> makeBrowser(const QString &name)
    {
        return std::make_unique<WebBrowser>(*profile, progress, trace, name);
    }
};

// A page given inline, as a data: address (no host, so the loopback switch lets it through).
[[nodiscard]] inline QString dataPage(const QString &html)
{
    return QStringLiteral("data:text/html;charset=utf-8;base64,") +
           QString::fromLatin1(html.toUtf8().toBase64());
}
