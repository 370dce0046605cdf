#include "updater/updatetext.h"

QString UpdateText::DownloadSizeText(qint64 length)
{
    constexpr qint64 megabyte = 1048576;
    const double kilobytes = static_cast<double>(length) / 1024.0;
    const QString size =
        length < megabyte ? QString::asprintf("%8.2f", kilobytes) + QStringLiteral("KB)")
                          : QString::asprintf("%8.2f", kilobytes / 1024.0) + QStringLiteral("MB)");
    return u'(' + size.trimmed();
}

QString UpdateText::DownloadItemText(const QString &remoteVersion, qint64 length)
{
    return applicationTitle() + u' ' + remoteVersion + QStringLiteral(" 文件大小:") +
           DownloadSizeText(length);
}
