#include "appcontext.h"
#include "artwork.h"
#include "mainwindow.h"
#include "operatorscript.h"
#include "startup.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const AppContext context = AppContext::forProgramFolder(AppContext::runningProgramFolder());
    QApplication::setApplicationDisplayName(context.appTitle);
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

    Startup startup(context);
    QObject::connect(&startup, &Startup::programEndRequested, &application,
                     &QCoreApplication::exit);
    if (script) {
        QObject::connect(&startup, &Startup::mainWindowShown, script.get(), &OperatorScript::start);
        QObject::connect(script.get(), &OperatorScript::programEndRequested, &application,
                         &QCoreApplication::exit);
    }
    if (!startup.begin())
        return 1;
    const int status = QApplication::exec();
    return script && script->exitCode() != 0 ? script->exitCode() : status;
}
