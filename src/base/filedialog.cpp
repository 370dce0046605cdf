#include "base/filedialog.h"

#include <QFileInfo>

#include <optional>

namespace {
std::optional<QString> &nextFileName()
{
    static std::optional<QString> instance;
    return instance;
}

FileDialog::Answerer &answerer()
{
    static FileDialog::Answerer instance;
    return instance;
}

FileDialog::Answerer &defaultAnswerer()
{
    static FileDialog::Answerer instance;
    return instance;
}

FileDialog::Observer &observer()
{
    static FileDialog::Observer instance;
    return instance;
}
} // namespace

QString FileDialog::getOpenFileName(const QString &title, const QString &filter,
                                    const QString &defaultSuffix)
{
    return show({FileRequest::Open, title, filter, defaultSuffix, {}});
}

QString FileDialog::getSaveFileName(const QString &title, const QString &filter,
                                    const QString &defaultSuffix, const QString &proposedName)
{
    return show({FileRequest::Save, title, filter, defaultSuffix, proposedName});
}

QString FileDialog::show(const FileRequest &request)
{
    QString answer;
    if (nextFileName()) {
        answer = withDefaultSuffix(*nextFileName(), request.defaultSuffix);
        nextFileName().reset();
    } else if (answerer()) {
        answer = withDefaultSuffix(answerer()(request), request.defaultSuffix);
    } else if (defaultAnswerer()) {
        answer = defaultAnswerer()(request);
    }
    if (observer())
        observer()(request, answer);
    return answer;
}

void FileDialog::setNextFileName(const QString &fileName)
{
    nextFileName() = fileName;
}

void FileDialog::setDefaultAnswerer(Answerer newAnswerer)
{
    defaultAnswerer() = std::move(newAnswerer);
}

void FileDialog::setAnswerer(Answerer newAnswerer)
{
    answerer() = std::move(newAnswerer);
}

void FileDialog::setObserver(Observer newObserver)
{
    observer() = std::move(newObserver);
}

QString FileDialog::qtNameFilter(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList nameFilters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QStringList patterns = parts.at(i + 1).split(u';', Qt::SkipEmptyParts);
        nameFilters.append(parts.at(i) + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    return nameFilters.join(QStringLiteral(";;"));
}

QString FileDialog::withDefaultSuffix(const QString &fileName, const QString &defaultSuffix)
{
    if (fileName.isEmpty() || defaultSuffix.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + u'.' + defaultSuffix;
}
