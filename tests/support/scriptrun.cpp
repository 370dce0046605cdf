#include "support/scriptrun.h"

#include "app/mainwindow.h"
#include "app/operatorscript.h"
#include "app/startup.h"
#include "support/programfolder.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

int RunScriptInProcess(const QString &steps, const std::function<MainWindow *()> &openWindow,
                       QByteArray &output, QByteArray &errors, int timeoutMs)
{
    QString problem;
    const std::unique_ptr<OperatorScript> script = OperatorScript::fromText(steps, &problem);
    if (!script)
        qFatal("%s", qPrintable(problem));
    QBuffer outputBuffer(&output);
    QBuffer errorBuffer(&errors);
    outputBuffer.open(QIODevice::WriteOnly);
    errorBuffer.open(QIODevice::WriteOnly);
    script->setOutput(&outputBuffer, &errorBuffer);
    script->installPrompts();

    // A box of the start-up may end the script before its first step.
    QSignalSpy finished(script.get(), &OperatorScript::finished);
    MainWindow *window = openWindow();
    script->start(window);
    if (finished.isEmpty() && !finished.wait(timeoutMs))
        qFatal("the script did not finish");
    return script->exitCode();
}

int RunScriptInProcess(const QString &steps, Startup &startup,
                       const std::function<void(MainWindow *)> &prepare, QByteArray &output,
                       QByteArray &errors, int timeoutMs)
{
    const auto openWindow = [&] {
        startup.createMainWindow();
        if (prepare)
            prepare(startup.mainWindow());
        return startup.mainWindow();
    };
    return RunScriptInProcess(steps, openWindow, output, errors, timeoutMs);
}

ProgramRun RunScriptInProgram(const TestProgramFolder &folder, const QString &steps, int timeoutMs,
                              const std::function<bool()> &killWhen)
{
    return RunScriptInProgram({folder.filePath(QStringLiteral("dorrik")), folder.path()}, steps,
                              timeoutMs, killWhen);
}

ProgramRun RunScriptInProgram(const ProgramLaunch &launch, const QString &steps, int timeoutMs,
                              const std::function<bool()> &killWhen)
{
    return RunScriptsInPrograms({{launch, steps}}, timeoutMs, killWhen).value(0);
}

QList<ProgramRun> RunScriptsInPrograms(const QList<std::pair<ProgramLaunch, QString>> &programs,
                                       int timeoutMs, const std::function<bool()> &killWhen)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    QEventLoop loop;
    int running = 0;
    const auto ended = [&] {
        if (--running == 0)
            loop.quit();
    };
    for (const auto &[launch, steps] : programs) {
        const QDir workFolder(launch.workFolder);
        QFile script(workFolder.filePath(QStringLiteral("steps.script")));
        QFile screen(workFolder.filePath(QStringLiteral("screen.json")));
        if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            !screen.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write the script or the screen settings");
        script.write(steps.toUtf8());
        script.close();
        screen.write(QStringLiteral(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": %1,
                   "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                         .arg(launch.screen.width())
                         .arg(launch.screen.height())
                         .toUtf8());
        screen.close();

        auto &process = processes.emplace_back(std::make_unique<QProcess>());
        QProcessEnvironment environment = launch.environment;
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           QStringLiteral("offscreen:configfile=") + screen.fileName());
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(launch.workFolder);
        QObject::connect(process.get(), &QProcess::finished, &loop, ended);
        QObject::connect(process.get(), &QProcess::errorOccurred, &loop,
                         [ended](QProcess::ProcessError error) {
                             if (error == QProcess::FailedToStart)
                                 ended();
                         });
        const QStringList command =
            launch.launcher +
            QStringList{launch.program, QStringLiteral("--script"), script.fileName()};
        ++running;
        process->start(command.first(), command.mid(1));
    }
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    QTimer killPoll;
    if (killWhen) {
        QObject::connect(&killPoll, &QTimer::timeout, &loop, [&] {
            if (!killWhen())
                return;
            for (const auto &process : processes) {
                if (process->state() == QProcess::Running)
                    process->kill(); // SIGKILL: nothing of the program runs after it
            }
        });
        killPoll.start(5);
    }
    if (running > 0)
        loop.exec();

    QList<ProgramRun> runs;
    for (const auto &process : processes) {
        ProgramRun run;
        run.endedAt = QDateTime::currentMSecsSinceEpoch();
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        } else if (process->exitStatus() == QProcess::NormalExit &&
                   process->error() == QProcess::UnknownError) {
            run.exitCode = process->exitCode();
        }
        run.output = QString::fromUtf8(process->readAllStandardOutput());
        run.errors = QString::fromUtf8(process->readAllStandardError());
        runs.append(run);
    }
    return runs;
}
