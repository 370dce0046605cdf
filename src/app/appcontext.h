#pragma once

#include <QString>

// Process-wide values computed once at start, before any window or the store reads them.
struct AppContext
{
    QString programFolder; // folder of the running executable, ending in "/"
    QString dataFolder;    // where the database, dorrik.ini and the tips file live (DataFolder)
    QString appTitle;
    QString versionText; // "4.0.1.0"
    QString tipsFilePath;

    [[nodiscard]] static AppContext forProgramFolder(const QString &programFolder);
    // The folder of the running executable, symbolic links resolved.
    [[nodiscard]] static QString runningProgramFolder();
};

// The program's file version as four dot-separated numbers.
[[nodiscard]] QString GetFileVersionText();
