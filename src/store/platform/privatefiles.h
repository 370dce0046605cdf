#pragma once

#include <QString>

// Takes every access to `path` away from other users: a folder or file keeps only its owner's
// permissions (a folder 0700, a file 0600 under the usual modes; nothing is ever granted, so a
// write-protected file stays write-protected). Failures are ignored: a file we cannot change is
// used as it is. Does nothing on Windows, where the user's profile folders are private already.
void KeepPrivate(const QString &path);
