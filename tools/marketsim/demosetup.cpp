// Points the dorrik.ini of a demo installation at a running simulator: every marketplace origin,
// the update server, the maker's pages and the tips service (whose base is stored encoded with
// the installation's codec, hence a program rather than a line of shell).
#include "textutil/codec64.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3 || !arguments.at(2).startsWith(u"http://127.0.0.1:"_s)) {
        QTextStream(stderr) << "usage: demosetup PROGRAM_FOLDER http://127.0.0.1:PORT\n";
        return 2;
    }
    const QString ini = QDir(arguments.at(1)).filePath(u"dorrik.ini"_s);
    if (!QFileInfo::exists(ini)) {
        QTextStream(stderr) << "demosetup: no " << ini << '\n';
        return 1;
    }
    const QString origin = arguments.at(2);
    QSettings settings(ini, QSettings::IniFormat);
    for (const char *key : {"marketplaceLoginHost", "marketplaceMemberHost", "marketplaceTradeHost",
                            "mallTradeHost", "marketplaceArchiveHost", "marketplaceBuyerUnitHost",
                            "marketplaceLogisticsHost", "updateServerHost"})
        settings.setValue(QLatin1String(key), origin);
    settings.setValue(u"makerHomePage"_s, QString(origin + u"/"));
    settings.setValue(u"onlineHelpPage"_s, QString(origin + u"/HelpQZ"));
    const Codec64 codec(settings.value(u"codecAlphabet"_s).toString());
    const QString once = codec.Encode64(QString(origin + u"/tips/"_s).toUtf8());
    settings.setValue(u"tipsServiceBase"_s, codec.Encode64(once.toLatin1()));
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        QTextStream(stderr) << "demosetup: cannot write " << ini << '\n';
        return 1;
    }
    return 0;
}
