#include "store/platform/privatefiles.h"

#include <QFile>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

void KeepPrivate(const QString &path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
#else
    const QByteArray nativePath = QFile::encodeName(path);
    struct stat status = {};
    if (::stat(nativePath.constData(), &status) != 0)
        return;
    const mode_t othersAccess = S_IRWXG | S_IRWXO;
    if ((status.st_mode & othersAccess) != 0)
        (void)::chmod(nativePath.constData(), status.st_mode & ~othersAccess & 07777);
#endif
}

void KeepPrivate(QFileDevice &file)
{
#ifdef Q_OS_WIN
    Q_UNUSED(file);
#else
    (void)file.setPermissions(file.permissions() & (QFile::ReadOwner | QFile::WriteOwner));
#endif
}
