#pragma once

#include <QString>

#include <functional>

// Puts a checked download in place of the main executable so that one working program stays under
// the main executable's name at every moment, whatever fails on the way.
class ExecutableReplacer
{
public:
    // Renames `from` to `to`, replacing `to` in one step when it exists; false on failure.
    using RenameFile = std::function<bool(const QString &from, const QString &to)>;

    // `previousExecutable` is where the old program waits while a new one is moved in beside a
    // program the system will not let us replace in one step (a running program on Windows).
    ExecutableReplacer(QString mainExecutable, QString previousExecutable,
                       RenameFile rename = renameReplacing);

    // Moves `newFile` to the main executable's name. On failure the old program is back in place
    // and `newFile` is gone.
    [[nodiscard]] bool replaceWith(const QString &newFile) const;

    static bool renameReplacing(const QString &from, const QString &to);

private:
    QString m_mainExecutable;
    QString m_previousExecutable;
    RenameFile m_rename;
};
