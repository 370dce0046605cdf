#pragma once

#include <QFile>
#include <QString>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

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

// The file creation mask (umask) of the test process for one test, restored after it, so that a
// mode checked does not depend on the mask the tests were started with. Does nothing on Windows.
class CreationMask
{
public:
    explicit CreationMask(int mask)
    {
#ifndef Q_OS_WIN
        m_previous = static_cast<int>(::umask(static_cast<mode_t>(mask)));
#else
        Q_UNUSED(mask);
#endif
    }
    ~CreationMask()
    {
#ifndef Q_OS_WIN
        ::umask(static_cast<mode_t>(m_previous));
#endif
    }
    CreationMask(const CreationMask &) = delete;
    CreationMask &operator=(const CreationMask &) = delete;

private:
    int m_previous = 0;
};
