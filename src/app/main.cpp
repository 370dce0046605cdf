#include "app/appcontext.h"
#include "app/artwork.h"
#include "app/mainwindow.h"
#include "app/operatorscript.h"
#include "app/platform/shellopen.h"
#include "app/startup.h"
#include "app/widgetprompts.h"
#include "base/messagebox.h"
#include "base/qttranslations.h"
#include "textutil/programclosing.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    InstallQtTranslations(application);
    InstallWidgetPrompts();
    const AppContext context = AppContext::forProgramFolder(AppContext::runningProgramFolder());
    // Not the application's display name: the window system would append it to every title.
    MessageBox::setProgramTitle(context.appTitle);
    QApplication::setWindowIcon(ApplicationIcon());

    // One optional switch: --script FILE runs the operator steps of FILE against the window.
    std::unique_ptr<OperatorScript> script;
    const QStringList arguments = QApplication::arguments();
    const qsizetype scriptSwitch = arguments.indexOf(QStringLiteral("--script"));
    if (scriptSwitch >= 0) {
        QString problem;
        if (scriptSwitch + 1 < arguments.size())
            script = OperatorScript::fromFile(arguments.at(scriptSwitch + 1), &problem);
        else
            problem = QStringLiteral("--script needs a file name");
        if (!script) {
            std::fprintf(stderr, "%s\n", qPrintable(problem));
            return 2;
        }
        script->installPrompts();
    }

    int status = 0;
    bool updaterRequested = false;
    {
        Startup startup(context);
        QObject::connect(&startup, &Startup::programEndRequested, &ProgramClosing::endProgram);
        QObject::connect(&startup, &Startup::mainWindowShown, &startup, [&](MainWindow *window) {
            QObject::connect(window, &MainWindow::programEndRequested, &ProgramClosing::endProgram);
            QObject::connect(window, &MainWindow::updaterRequested,
                             [&updaterRequested] { updaterRequested = true; });
            // A first start leads to the accounts, once the start-up load is done (and a script's
            // steps have begun: they run inside the account window).
            QObject::connect(window, &MainWindow::startupLoadFinished, window,
                             &MainWindow::welcomeWithoutAccounts,
                             Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
            if (!script)
                return;
            // The script's first step finds the start-up done: the account boxes filled, the
            // settings applied and both lists refreshed.
            QObject::connect(
                window, &MainWindow::startupLoadFinished, script.get(),
                [&script, window] { script->start(window); }, Qt::SingleShotConnection);
        });
        if (script) {
            QObject::connect(script.get(), &OperatorScript::programEndRequested,
                             &ProgramClosing::endProgram);
        }
        if (!startup.begin())
            return 1;
        status = QApplication::exec();
    } // the windows with their browsers, and the store, are gone here: the work has ended

    // The updater replaces this program, so it starts only once nothing of it is at work.
    if (updaterRequested)
        StartProgram(context.programFolder + UpdaterFileName());
    return script && script->exitCode() != 0 ? script->exitCode() : status;
}
