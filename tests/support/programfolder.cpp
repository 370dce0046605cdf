#include "support/programfolder.h"

#include "store/buildsettings.h"
#include "textutil/codec64.h"

#include <QFile>
#include <QSettings>

using namespace Qt::StringLiterals;

TestProgramFolder::TestProgramFolder(const QString &origin)
{
    const QString ini = m_dir.filePath(QLatin1String(BuildSettings::fileName));
    if (!m_dir.isValid() || !QFile::copy(QStringLiteral(DORRIK_SHIPPED_INI), ini))
        return;
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
    QSettings settings(ini, QSettings::IniFormat);
    for (const char *key : {"marketplaceLoginHost", "marketplaceMemberHost", "marketplaceTradeHost",
                            "mallTradeHost", "marketplaceArchiveHost", "marketplaceBuyerUnitHost",
                            "marketplaceLogisticsHost", "updateServerHost"})
        settings.setValue(QLatin1String(key), origin);
    settings.setValue(QStringLiteral("makerHomePage"), QString(origin + u"/"));
    settings.setValue(QStringLiteral("onlineHelpPage"), QString(origin + u"/HelpQZ"));
    // The tips service base is kept encoded twice with the installation's codec.
    const Codec64 codec(settings.value(QStringLiteral("codecAlphabet")).toString());
    const QString once = codec.Encode64((origin + QStringLiteral("/tips/")).toUtf8());
    settings.setValue(QStringLiteral("tipsServiceBase"), codec.Encode64(once.toLatin1()));
    settings.sync();
    // Waybill rules of one courier no test ships with, so the tests' waybills are not checked.
    QFile couriers(m_dir.filePath(u"couriers.json"_s));
    const QByteArray table = R"({"couriers": [{"names": ["测试快递"], "patterns": ["TEST\\d{4}"],)"
                             R"( "mustMatch": ["TEST1234"], "mustNotMatch": ["TEST123"]}]})";
    m_valid = settings.status() == QSettings::NoError && couriers.open(QIODevice::WriteOnly) &&
              couriers.write(table) == table.size();
}

bool TestProgramFolder::copyIn(const QString &source, const QString &name)
{
    const QString target = m_dir.filePath(name);
    if (QFile::exists(target) && !QFile::remove(target))
        return false;
    return QFile::copy(source, target);
}

KeyMaterial TestProgramFolder::keys() const
{
    return KeyMaterial(
        BuildSettings::load(filePath(QLatin1String(BuildSettings::fileName))).keyParts);
}

std::unique_ptr<Store> TestProgramFolder::openStore() const
{
    return Store::open(path(), keys());
}
