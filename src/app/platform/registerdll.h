#pragma once

#include <QString>

// Loads the library `path`, calls its "DllRegisterServer" entry and unloads it. Every failure on
// the way (no such file, no such entry, the entry failing) is swallowed: nothing is reported.
void RegisterDll(const QString &path);
