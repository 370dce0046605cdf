#pragma once

#include <QFile>
#include <QString>

// The permission bits a path's mode shows for its owner, its group and others, without those of
// the user running the test (which tell nothing when the tests run as root).
[[nodiscard]] inline QFile::Permissions ModeOf(const QString &path)
{
    return QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

// What a private folder and a private file show (0700 and 0600).
inline constexpr QFile::Permissions privateFolderMode{QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner};
inline constexpr QFile::Permissions privateFileMode{QFile::ReadOwner | QFile::WriteOwner};
