#include "app/platform/shellopen.h"

#include <QDesktopServices>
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

void StartCalculator()
{
#ifdef Q_OS_WIN
    StartProgram(QStringLiteral("calc.exe"));
#else
    const QStringList calculators{QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),
                                  QStringLiteral("mate-calc"), QStringLiteral("galculator"),
                                  QStringLiteral("xcalc")};
    for (const QString &calculator : calculators) {
        const QString path = QStandardPaths::findExecutable(calculator);
        if (!path.isEmpty()) {
            StartProgram(path);
            return;
        }
    }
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
