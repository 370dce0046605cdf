#include "updatetext.h"
#include "updatewindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(UpdateText::applicationTitle());

    TfrmUpdate window(QApplication::applicationDirPath());
    window.show();
    return QApplication::exec();
}
