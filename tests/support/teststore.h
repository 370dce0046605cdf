#pragma once

#include "base/side.h"
#include "store/store.h"
#include "textutil/keymaterial.h"

#include <QDate>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

// The key material of the shipped dorrik.ini, which a fresh store is written with.
[[nodiscard]] KeyMaterial ShippedKeys();

// A fresh database file in `folder`, created as the program creates it.
[[nodiscard]] std::unique_ptr<Store> OpenFreshStore(const QTemporaryDir &folder);

// A fresh database file in its own program folder.
struct TestStore
{
    QTemporaryDir folder;
    std::unique_ptr<Store> store = OpenFreshStore(folder);
};

// Inserts one order into TB_Order_Source (bought) or TB_Order_Object (sold). Unnamed columns
// take defaults: status 2, dealt on `day` at noon, amounts 25 and 0; the owner column (nick or
// seller_nick) must be named. A null QVariant stores null; integers are written bare, everything
// else as quoted text.
void InsertOrder(Store &store, Side side, const QVariantMap &values, const QDate &day);
