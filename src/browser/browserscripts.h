#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The scripts and pages the browsers inject, kept in scripts/ and compiled in as resources.
namespace BrowserScripts {

// The bridge every document of the program's browsers gets (scripts/bridge.js). It defines
// `dorrik` in the application's script world.
[[nodiscard]] const QString &bridgeSource();
inline constexpr auto bridgeName = "dorrik-bridge";

// The console text with which the bridge reports that a click's queued tasks have run.
inline constexpr auto settledPrefix = "dorrik-settled:";

// The layer's own page for a navigation that failed below HTTP. Its text carries the two
// sentences the login and the download look for: "此程序无法显示网页" and "您可以尝试以下操作:".
[[nodiscard]] QString errorPage(const QUrl &url, const QString &errorText);

// Replaces the document by `bytes`, decoded in the charset the engine read the document in.
[[nodiscard]] QString documentWrite(const QByteArray &bytes);

// "dorrik.function(arg1, arg2)" with every argument written as a script string literal.
[[nodiscard]] QString bridgeCall(const QString &function, const QStringList &arguments = {});

} // namespace BrowserScripts
