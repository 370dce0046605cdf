#include "app/appcontext.h"

#include "store/datafolder.h"
#include "version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

AppContext AppContext::forProgramFolder(const QString &programFolder)
{
    AppContext context;
    context.programFolder = programFolder.endsWith(u'/') ? programFolder : programFolder + u'/';
    context.appTitle = QStringLiteral("Tellum淘宝批量发货助手");
    context.versionText = GetFileVersionText();
    context.dataFolder = DataFolder::forProgramFolder(context.programFolder);
    context.tipsFilePath = context.dataFolder + QStringLiteral("QZTips.txt");
    return context;
}

QString AppContext::runningProgramFolder()
{
    const QString executable =
        QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return QFileInfo(executable).absolutePath() + u'/';
}

QString GetFileVersionText()
{
    // One byte string, so that the marker and the version stay together in the executable.
    static constexpr char markedVersion[] = DORRIK_FILE_VERSION_MARKER DORRIK_FILE_VERSION;
    return QString::fromLatin1(markedVersion).sliced(sizeof(DORRIK_FILE_VERSION_MARKER) - 1);
}
