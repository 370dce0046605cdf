#pragma once

#include <QString>
#include <QTemporaryDir>

// A program folder of its own for one test: the shipped dorrik.ini with every address moved to
// loopback (a closed port unless told otherwise), so nothing leaves the machine. The database is
// created by the program on first open.
class TestProgramFolder
{
public:
    explicit TestProgramFolder(const QString &origin = QStringLiteral("http://127.0.0.1:9"));

    [[nodiscard]] bool isValid() const { return m_valid; }
    // Ends with "/".
    [[nodiscard]] QString path() const { return m_dir.path() + u'/'; }
    [[nodiscard]] QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Copies a file into the folder, keeping its permissions.
    [[nodiscard]] bool copyIn(const QString &source, const QString &name);

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};
