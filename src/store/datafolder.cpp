#include "store/datafolder.h"

#include "store/platform/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

namespace {

const QString settingsFileName = u"dorrik.ini"_s;

QString withSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// Tried rather than read from the permission bits, which do not tell on every platform (on
// Windows a folder under Program Files looks writable to everyone). On Linux the probe is an
// unnamed file, so nothing appears in the folder even for a moment.
bool mayWrite(const QString &folder)
{
    QTemporaryFile probe(folder + u".dorrik-probe-XXXXXX"_s);
    return probe.open();
}

} // namespace

QString DataFolder::forProgramFolder(const QString &programFolder)
{
    const QString folder = withSlash(programFolder);
    return mayWrite(folder) ? folder : userFolder();
}

QString DataFolder::userFolder()
{
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) +
           u"dorrik/"_s;
}

bool DataFolder::prepare(const QString &dataFolder, const QString &programFolder, QString *problem)
{
    if (withSlash(dataFolder) == withSlash(programFolder)) {
        // A portable copy's settings came with the programs, as readable as they were.
        KeepPrivate(withSlash(programFolder) + settingsFileName);
        return true;
    }
    if (!QDir().mkpath(dataFolder)) {
        *problem = u"无法创建数据文件夹 %1"_s.arg(QDir::toNativeSeparators(dataFolder));
        return false;
    }
    KeepPrivate(dataFolder);
    const QString settings = withSlash(dataFolder) + settingsFileName;
    if (!QFile::exists(settings)) {
        const QString shipped = withSlash(programFolder) + settingsFileName;
        if (!QFile::copy(shipped, settings)) {
            *problem = u"无法把配置文件 %1 复制到 %2"_s.arg(QDir::toNativeSeparators(shipped),
                                                            QDir::toNativeSeparators(settings));
            return false;
        }
    }
    KeepPrivate(settings);
    return true;
}

QString DataFolder::packageUpdateNotice()
{
    return u"本机的\"Tellum淘宝批量发货助手\"是用安装包安装的，由系统的软件包管理器负责升级，"
           "在线升级不会改动它。\n"
           "请在应用商店中升级，或下载新版本的安装包，用 sudo apt install ./安装包文件名.deb 安装。"_s;
}

bool DataFolder::installedByPackage(const QString &programFolder)
{
    return QFile::exists(withSlash(programFolder) + QString::fromLatin1(packageMarker));
}

QString DataFolder::folderNotWritableNotice(const QString &programFolder)
{
    return u"无法写入程序文件夹 %1，新版本没有安装，原来的程序保持不变。\n"
           "请用这个文件夹的所有者的系统帐号运行在线升级；用安装包安装的程序请用系统的软件包管理器升级。"_s
               .arg(QDir::toNativeSeparators(programFolder));
}

QString DataFolder::updateRefusal(const QString &programFolder)
{
    return installedByPackage(programFolder) ? packageUpdateNotice()
                                             : folderNotWritableNotice(programFolder);
}
