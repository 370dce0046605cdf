#include "base/filedialog.h"

#include <QApplication>
#include <QFileDialog>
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

FileDialog::Observer &observer()
{
    static FileDialog::Observer instance;
    return instance;
}

QString execDialog(const FileRequest &request)
{
    QFileDialog dialog(QApplication::activeWindow(), request.title);
    dialog.setAcceptMode(request.kind == FileRequest::Save ? QFileDialog::AcceptSave
                                                           : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.kind == FileRequest::Save ? QFileDialog::AnyFile
                                                         : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Shows "csv 文件(*.csv)" rather than the pattern list that follows it.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(FileDialog::qtNameFilter(request.filter));
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.proposedName.isEmpty())
        dialog.selectFile(request.proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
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
    } else {
        answer = execDialog(request);
    }
    if (observer())
        observer()(request, answer);
    return answer;
}

void FileDialog::setNextFileName(const QString &fileName)
{
    nextFileName() = fileName;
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
