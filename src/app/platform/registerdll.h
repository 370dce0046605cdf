#pragma once

#include <QString>

// Loads the library `path`, calls its "DllRegisterServer" entry and unloads it. True only when the
// entry ran and answered success; a failure on the way (no such file, no such entry, the entry
// failing) is not reported otherwise.
bool RegisterDll(const QString &path);
