#include "app/platform/shellopen.h"

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

void OpenWithSystem(const QUrl &url)
{
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

void StartProgram(const QString &path)
{
    QProcess::startDetached(path, {});
}

#ifndef Q_OS_WIN
namespace {
// The command of a desktop entry's Exec line, as freedesktop.org writes it: its words, quotes
// taken off, the field codes of files and addresses dropped (none is given).
QStringList commandOf(const QString &exec)
{
    QStringList words;
    QString word;
    bool quoted = false;
    bool inWord = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted && c == u'\\' && i + 1 < exec.size()) {
            word += exec.at(++i);
        } else if (c == u'"') {
            quoted = !quoted;
            inWord = true;
        } else if (c.isSpace() && !quoted) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    QStringList command;
    for (QString &each : words) {
        if (each.size() == 2 && each.front() == u'%' && each.back() != u'%')
            continue;
        command.append(each.replace(QStringLiteral("%%"), QStringLiteral("%")));
    }
    return command;
}

// The command of the first calculator the desktop lists, in the order of the folders of
// applications (the user's first); empty when there is none.
QStringList calculatorCommand()
{
    for (const QString &folder :
         QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        QDirIterator entries(folder, {QStringLiteral("*.desktop")}, QDir::Files,
                             QDirIterator::Subdirectories);
        QStringList paths;
        while (entries.hasNext())
            paths.append(entries.next());
        paths.sort();
        for (const QString &path : std::as_const(paths)) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            QHash<QString, QString> keys;
            bool inEntry = false;
            for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
                const QString text = line.trimmed();
                if (text.startsWith(u'['))
                    inEntry = text == QLatin1String("[Desktop Entry]");
                else if (inEntry && text.contains(u'='))
                    keys.insert(text.section(u'=', 0, 0).trimmed(),
                                text.section(u'=', 1).trimmed());
            }
            const QStringList categories = keys.value(QStringLiteral("Categories")).split(u';');
            if (keys.value(QStringLiteral("Type")) != QLatin1String("Application") ||
                !categories.contains(QStringLiteral("Calculator")) ||
                keys.value(QStringLiteral("NoDisplay")) == QLatin1String("true") ||
                keys.value(QStringLiteral("Hidden")) == QLatin1String("true"))
                continue;
            if (const QString tryExec = keys.value(QStringLiteral("TryExec"));
                !tryExec.isEmpty() && QStandardPaths::findExecutable(tryExec).isEmpty() &&
                !QFileInfo(tryExec).isExecutable())
                continue;
            QStringList command = commandOf(keys.value(QStringLiteral("Exec")));
            if (command.isEmpty())
                continue;
            const QString program = QFileInfo(command.first()).isAbsolute()
                                        ? command.first()
                                        : QStandardPaths::findExecutable(command.first());
            if (program.isEmpty() || !QFileInfo(program).isExecutable())
                continue;
            command.first() = program;
            return command;
        }
    }
    return {};
}
} // namespace
#endif

bool CalculatorAvailable()
{
#ifdef Q_OS_WIN
    return true;
#else
    return !calculatorCommand().isEmpty();
#endif
}

bool StartCalculator()
{
#ifdef Q_OS_WIN
    StartProgram(QStringLiteral("calc.exe"));
    return true;
#else
    const QStringList command = calculatorCommand();
    return !command.isEmpty() && QProcess::startDetached(command.first(), command.mid(1));
#endif
}

QString UpdaterFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Update.exe");
#else
    return QStringLiteral("Update");
#endif
}
