#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The two settings the updater reads from dorrik.ini beside itself. It shares only this file with
// the main program and reads it on its own.
struct UpdateSettings
{
    QUrl serverOrigin; // "scheme://host[:port]"; invalid when the setting is missing or malformed
    QByteArray publicKey; // the maker's Ed25519 public key; empty when missing or malformed

    [[nodiscard]] static UpdateSettings load(const QString &iniPath);
    [[nodiscard]] QUrl address(const char *path) const;
};
