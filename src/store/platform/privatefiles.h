#pragma once

#include <QString>

class QFileDevice;

// Takes every access to `path` away from other users: a folder or file keeps only its owner's
// permissions (a folder 0700, a file 0600 under the usual modes; nothing is ever granted, so a
// write-protected file stays write-protected). Failures are ignored: a file we cannot change is
// used as it is. Does nothing on Windows, where the user's profile folders are private already.
void KeepPrivate(const QString &path);

// The same for the file `file` is about to write (an open QFile, or a QSaveFile before its commit),
// to be called before anything is written: a new file gets 0600, a file written over keeps the
// stricter of its own mode and that. Does nothing on Windows.
void KeepPrivate(QFileDevice &file);
