#pragma once

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class TestProgramFolder;
class MainWindow;
class Startup;

// Runs the operator script `steps` in this process. The script's prompts are installed before
// `openWindow` makes the main window it drives, so that every message box from then on goes to
// the script; what the script writes lands in `output` and `errors`. Returns the script's exit
// code; ends the test program when the script is still running after `timeoutMs`.
int RunScriptInProcess(const QString &steps, const std::function<MainWindow *()> &openWindow,
                       QByteArray &output, QByteArray &errors, int timeoutMs);

// The same for the main window `startup` makes (its store open already), which `prepare`, when
// given, sees before the script starts.
int RunScriptInProcess(const QString &steps, Startup &startup,
                       const std::function<void(MainWindow *)> &prepare, QByteArray &output,
                       QByteArray &errors, int timeoutMs);

struct ProgramRun
{
    int exitCode = -1; // -1 when the program crashed, could not start or was stopped
    QString output;
    QString errors;
    qint64 endedAt = 0; // when the program had ended, in milliseconds since the epoch
};

struct ProgramLaunch
{
    QString program;
    QString workFolder; // the program runs here; the script and the screen settings go here
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList launcher{};  // a command that runs the program given after its own arguments
    QSize screen{1280, 800}; // the offscreen screen the program runs on
};

// Runs the program "dorrik" in `folder` with the operator script `steps`, on an offscreen screen
// of 1280 x 800 that fits the designed window (ProgramLaunch::screen for another). This process's
// event loop runs meanwhile, so a simulator in it keeps answering. A program still running after
// `timeoutMs` is killed, and so is one for which `killWhen`, asked every few milliseconds, says so
// (a crash at that moment).
ProgramRun RunScriptInProgram(const TestProgramFolder &folder, const QString &steps, int timeoutMs,
                              const std::function<bool()> &killWhen = {});
// The same for any program, place, environment and launcher.
ProgramRun RunScriptInProgram(const ProgramLaunch &launch, const QString &steps, int timeoutMs,
                              const std::function<bool()> &killWhen = {});
// Several programs at once, each with its own script (in its own work folder); returns when all
// have ended, or kills those left after `timeoutMs` or when `killWhen` says so.
QList<ProgramRun> RunScriptsInPrograms(const QList<std::pair<ProgramLaunch, QString>> &programs,
                                       int timeoutMs, const std::function<bool()> &killWhen = {});
