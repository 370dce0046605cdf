#pragma once

#include <QByteArray>
#include <QString>

// The pages the program could not read, kept for the seller to send to support: one private file
// each in the data folder's "pages" folder (created private at the first page), the newest
// `kept` of them.
class PageArchive
{
public:
    static constexpr int kept = 50;
    static constexpr char folderName[] = "pages";

    // `dataFolder` ends in "/" (DataFolder).
    explicit PageArchive(QString dataFolder);

    // Writes `bytes` into a new file named by the time, `kind` and `key` (a page kind and an order
    // number: letters, digits and dashes only), then removes the oldest files beyond `kept`.
    // The new file's path; empty, with the reason in `problem`, when it could not be written.
    [[nodiscard]] QString keep(const QString &kind, const QString &key, const QByteArray &bytes,
                               QString *problem = nullptr) const;

    [[nodiscard]] QString folder() const;

private:
    void removeOldest() const;

    QString m_dataFolder;
};
