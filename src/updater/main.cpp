#include "base/qttranslations.h"
#include "updater/updatewindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The window shows its own caption only: a display name would be appended to it.
    QApplication application(argc, argv);
    InstallQtTranslations(application);

    UpdateWindow window(QApplication::applicationDirPath());
    window.show();
    return QApplication::exec();
}
