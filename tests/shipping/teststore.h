#pragma once

#include "store/buildsettings.h"
#include "store/store.h"
#include "testserver.h"
#include "textutil/keymaterial.h"

#include <QTemporaryDir>

#include <memory>

// A fresh store of `backend` (a database file in its own program folder, or a database on the
// test server), created as the program creates it.
struct TestStore
{
    QTemporaryDir folder;
    KeyMaterial keys{BuildSettings::load(QStringLiteral(DORRIK_SHIPPED_INI)).keyParts};
    std::unique_ptr<Store> store;

    explicit TestStore(const QString &backend = QStringLiteral("sqlite"))
    {
        store = OpenTestStore(backend, folder.path() + u'/', keys);
    }

    // A second connection to the same store, as another program sharing it would have.
    [[nodiscard]] std::unique_ptr<Store> openAgain() const
    {
        if (store->backend() == StoreBackend::Postgresql)
            return Store::openServer(store->filePath());
        return Store::open(folder.path() + u'/', keys);
    }
};
