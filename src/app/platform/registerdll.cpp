#include "app/platform/registerdll.h"

#include <QFileInfo>
#include <QLibrary>

bool RegisterDll(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    QLibrary library(path);
    if (!library.load())
        return false;
    using RegisterServer = long (*)();
    bool registered = false;
    // The entry answers a result code: negative codes are failures.
    if (const auto registerServer =
            reinterpret_cast<RegisterServer>(library.resolve("DllRegisterServer")))
        registered = registerServer() >= 0;
    library.unload();
    return registered;
}
