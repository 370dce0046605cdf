#include "support/readonlypath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

bool canWrite(const QString &path, bool isFolder)
{
    if (!isFolder)
        return QFile(path).open(QIODevice::ReadWrite);
    QFile probe(QDir(path).filePath(u"probe.tmp"_s));
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    probe.close();
    probe.remove();
    return true;
}

bool runChattr(const QString &flag, const QString &path)
{
#ifdef Q_OS_LINUX
    return QProcess::execute(u"chattr"_s, {flag, path}) == 0;
#else
    Q_UNUSED(flag);
    Q_UNUSED(path);
    return false;
#endif
}

QFile::Permissions readPermissions(bool isFolder)
{
    QFile::Permissions permissions = QFile::ReadOwner | QFile::ReadUser;
    if (isFolder)
        permissions |= QFile::ExeOwner | QFile::ExeUser;
    return permissions;
}

} // namespace

ReadOnlyPath::ReadOnlyPath(QString path)
    : m_path(std::move(path))
    , m_isFolder(QFileInfo(m_path).isDir())
{
    QFile::setPermissions(m_path, readPermissions(m_isFolder));
    if (canWrite(m_path, m_isFolder))
        m_immutable = runChattr(u"+i"_s, m_path);
}

ReadOnlyPath::~ReadOnlyPath()
{
    if (m_immutable)
        runChattr(u"-i"_s, m_path);
    QFile::setPermissions(m_path,
                          readPermissions(m_isFolder) | QFile::WriteOwner | QFile::WriteUser);
}

bool ReadOnlyPath::isEffective() const
{
    return !canWrite(m_path, m_isFolder);
}
