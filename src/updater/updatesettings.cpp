#include "updater/updatesettings.h"

#include "updater/signaturecheck.h"

#include <QSettings>

UpdateSettings UpdateSettings::load(const QString &iniPath)
{
    const QSettings ini(iniPath, QSettings::IniFormat);
    UpdateSettings settings;

    const QUrl origin(ini.value(QStringLiteral("updateServerHost")).toString().trimmed(),
                      QUrl::StrictMode);
    const bool isOrigin = origin.isValid() && !origin.host().isEmpty() &&
                          (origin.scheme() == u"http" || origin.scheme() == u"https") &&
                          (origin.path().isEmpty() || origin.path() == u"/") &&
                          !origin.hasQuery() && !origin.hasFragment() &&
                          origin.userInfo().isEmpty();
    if (isOrigin)
        settings.serverOrigin = origin.adjusted(QUrl::StripTrailingSlash);

    settings.publicKey =
        SignatureCheck::DecodePublicKey(ini.value(QStringLiteral("updatePublicKey")).toString());
    return settings;
}

QUrl UpdateSettings::address(const char *path) const
{
    if (!serverOrigin.isValid())
        return {};
    QUrl url = serverOrigin;
    url.setPath(QString::fromLatin1(path));
    return url;
}
