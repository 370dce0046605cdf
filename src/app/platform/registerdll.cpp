#include "app/platform/registerdll.h"

#include <QFileInfo>
#include <QLibrary>

void RegisterDll(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return;
    QLibrary library(path);
    if (!library.load())
        return;
    using RegisterServer = long (*)();
    if (const auto registerServer =
            reinterpret_cast<RegisterServer>(library.resolve("DllRegisterServer")))
        registerServer();
    library.unload();
}
