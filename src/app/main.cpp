#include "appcontext.h"
#include "apperror.h"
#include "buildsettings.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const AppContext context = AppContext::forProgramFolder(AppContext::runningProgramFolder());
    QApplication::setApplicationDisplayName(context.appTitle);

    try {
        const BuildSettings settings =
            BuildSettings::load(context.programFolder + QLatin1String(BuildSettings::fileName));
        Q_UNUSED(settings);
    } catch (const AppError &error) {
        QMessageBox::critical(nullptr, QStringLiteral("错误"), error.message());
        return 1;
    }

    QMainWindow mainWindow;
    mainWindow.setWindowTitle(context.appTitle + QStringLiteral(" V") +
                              context.versionText.left(3));
    mainWindow.resize(1024, 690);
    mainWindow.showMaximized();
    return QApplication::exec();
}
