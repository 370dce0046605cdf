#pragma once

#include <QString>

// Makes a file or a folder unwritable while the object lives. Taking the write permission away
// does not stop the superuser, so when the tests run as root the path is also marked immutable.
class ReadOnlyPath
{
public:
    explicit ReadOnlyPath(QString path);
    ~ReadOnlyPath();
    ReadOnlyPath(const ReadOnlyPath &) = delete;
    ReadOnlyPath &operator=(const ReadOnlyPath &) = delete;

    // False where the platform gave no way to stop the writes.
    [[nodiscard]] bool isEffective() const;

private:
    QString m_path;
    bool m_isFolder;
    bool m_immutable = false;
};
