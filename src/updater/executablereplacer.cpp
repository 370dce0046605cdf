#include "updater/executablereplacer.h"

#include <QFile>

#include <filesystem>
#include <system_error>

ExecutableReplacer::ExecutableReplacer(QString mainExecutable, QString previousExecutable,
                                       RenameFile rename)
    : m_mainExecutable(std::move(mainExecutable))
    , m_previousExecutable(std::move(previousExecutable))
    , m_rename(std::move(rename))
{}

bool ExecutableReplacer::renameReplacing(const QString &from, const QString &to)
{
    // std::filesystem::rename replaces an existing target in one step on every platform
    // (rename(2) on POSIX, MoveFileEx with MOVEFILE_REPLACE_EXISTING on Windows).
    std::error_code error;
    std::filesystem::rename(from.toStdU16String(), to.toStdU16String(), error);
    return !error;
}

bool ExecutableReplacer::replaceWith(const QString &newFile) const
{
    if (m_rename(newFile, m_mainExecutable))
        return true;

    // The old program may refuse to be replaced while it runs but still allow a rename: move it
    // aside, move the new one in, and put the old one back when that fails.
    QFile::remove(m_previousExecutable);
    if (!m_rename(m_mainExecutable, m_previousExecutable)) {
        QFile::remove(newFile);
        return false;
    }
    if (m_rename(newFile, m_mainExecutable)) {
        // A still running old program cannot be deleted; the next update removes it.
        QFile::remove(m_previousExecutable);
        return true;
    }
    (void)m_rename(m_previousExecutable, m_mainExecutable);
    QFile::remove(newFile);
    return false;
}
