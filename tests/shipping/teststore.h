#pragma once

#include "store/buildsettings.h"
#include "store/store.h"
#include "textutil/keymaterial.h"

#include <QTemporaryDir>

#include <memory>

// A fresh database file in its own program folder, created as the program creates it.
struct TestStore
{
    QTemporaryDir folder;
    std::unique_ptr<Store> store;

    TestStore()
    {
        const KeyMaterial keys(BuildSettings::load(QStringLiteral(DORRIK_SHIPPED_INI)).keyParts);
        store = Store::open(folder.path() + u'/', keys);
    }
};
