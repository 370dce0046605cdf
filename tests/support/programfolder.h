#pragma once

#include "store/store.h"
#include "textutil/keymaterial.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A program folder of its own for one test: the shipped dorrik.ini with every address moved to
// loopback (a closed port unless told otherwise), so nothing leaves the machine, and a
// couriers.json of one test courier, so that no test's waybill is checked unless the test copies
// the shipped table in. The database is created by the program on first open.
class TestProgramFolder
{
public:
    explicit TestProgramFolder(const QString &origin = QStringLiteral("http://127.0.0.1:9"));

    [[nodiscard]] bool isValid() const { return m_valid; }
    // Ends with "/".
    [[nodiscard]] QString path() const { return m_dir.path() + u'/'; }
    [[nodiscard]] QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // The key material of the folder's dorrik.ini, and the folder's store opened with it (created
    // when it does not exist yet).
    [[nodiscard]] KeyMaterial keys() const;
    [[nodiscard]] std::unique_ptr<Store> openStore() const;

    // Copies a file into the folder, keeping its permissions; a file of that name is replaced.
    [[nodiscard]] bool copyIn(const QString &source, const QString &name);

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};
