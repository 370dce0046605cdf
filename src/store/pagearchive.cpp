#include "store/pagearchive.h"

#include "store/platform/privatefiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {
// Only what is safe in a file name on every system: the key comes from outside.
QString fileNamePart(const QString &text)
{
    QString part;
    for (const QChar c : text) {
        if (c.isLetterOrNumber() && c.unicode() < 0x80)
            part.append(c);
        else if (!part.endsWith(u'-'))
            part.append(u'-');
    }
    return part.left(40);
}

// The time a page is kept at, later than every page kept before by this program, so that the
// names sort in the order the pages were met.
QDateTime keptAt()
{
    static QDateTime last;
    QDateTime now = QDateTime::currentDateTime();
    if (last.isValid() && now <= last)
        now = last.addMSecs(1);
    last = now;
    return now;
}
} // namespace

PageArchive::PageArchive(QString dataFolder)
    : m_dataFolder(std::move(dataFolder))
{}

QString PageArchive::folder() const
{
    return m_dataFolder + QLatin1String(folderName) + u'/';
}

QString PageArchive::keep(const QString &kind, const QString &key, const QByteArray &bytes,
                          QString *problem) const
{
    const QString where = folder();
    if (!QDir().mkpath(where)) {
        if (problem)
            *problem = u"无法创建文件夹 "_s + QDir::toNativeSeparators(where);
        return {};
    }
    KeepPrivate(where);
    const QString stem = where + keptAt().toString(u"yyyyMMdd-HHmmss-zzz"_s) + u'-' +
                         fileNamePart(kind) + u'-' + fileNamePart(key);
    QString path = stem + u".html"_s;
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + u'-' + QString::number(n) + u".html"_s;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (problem)
            *problem = file.errorString();
        return {};
    }
    KeepPrivate(file);
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        if (problem)
            *problem = file.errorString();
        file.close();
        file.remove();
        return {};
    }
    file.close();
    removeOldest();
    return path;
}

void PageArchive::removeOldest() const
{
    // The names begin with the time they were written, to the millisecond: newest first by name.
    const QFileInfoList pages =
        QDir(folder()).entryInfoList({u"*.html"_s}, QDir::Files, QDir::Name | QDir::Reversed);
    for (qsizetype i = kept; i < pages.size(); ++i)
        QFile::remove(pages.at(i).filePath());
}
