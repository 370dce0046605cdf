#pragma once

#include <QString>
#include <QUrl>

// Hands addresses and programs to the operating system. Failures are ignored: the commands that
// use these report nothing of their own.

// Opens a web address or a mailto: link with the system's default handler.
void OpenWithSystem(const QUrl &url);
// Starts the program `path` with no arguments, detached from this process.
void StartProgram(const QString &path);
// Whether the desktop has a calculator: on Windows its own, elsewhere an application the desktop
// lists under the category "Calculator" (its desktop entry).
[[nodiscard]] bool CalculatorAvailable();
// Starts that calculator as the desktop's menu would; false when there is none.
bool StartCalculator();
// File name of the updater program in the program folder.
[[nodiscard]] QString UpdaterFileName();
