#pragma once

#include "base/side.h"
#include "store/store.h"
#include "support/testserver.h"
#include "textutil/keymaterial.h"

#include <QDate>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

// The key material of the shipped dorrik.ini, which a fresh store is written with.
[[nodiscard]] KeyMaterial ShippedKeys();

// A fresh database file in `folder`, created as the program creates it.
[[nodiscard]] std::unique_ptr<Store> OpenFreshStore(const QTemporaryDir &folder);

// A fresh store of `backend` (a database file in its own program folder, or a database on the
// test server), created as the program creates it.
struct TestStore
{
    QTemporaryDir folder;
    KeyMaterial keys = ShippedKeys();
    std::unique_ptr<Store> store;

    explicit TestStore(const QString &backend = QStringLiteral("sqlite"))
        : store(OpenTestStore(backend, folder.path() + u'/', keys))
    {}

    // A second connection to the same store, as another program sharing it would have.
    [[nodiscard]] std::unique_ptr<Store> openAgain() const
    {
        if (store->backend() == StoreBackend::Postgresql)
            return Store::openServer(store->filePath());
        return Store::open(folder.path() + u'/', keys);
    }
};

// Inserts one order into TB_Order_Source (bought) or TB_Order_Object (sold). Unnamed columns
// take defaults: status 2, dealt on `day` at noon, amounts 25 and 0; the owner column (nick or
// seller_nick) must be named. A null QVariant stores null; integers are written bare, everything
// else as quoted text.
void InsertOrder(Store &store, Side side, const QVariantMap &values, const QDate &day);

// The rows of a select, each one's values as texts joined with "|" (a null as empty).
[[nodiscard]] QStringList SelectedRows(Store &store, const QString &select);
