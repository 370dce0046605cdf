#pragma once

#include "store/buildsettings.h"
#include "textutil/keymaterial.h"

#include <QString>

#include <memory>

class Store;

// The data module: this installation's settings, its key material and the one store connection,
// for the life of the process. Creating it opens the store.
class DataModule
{
public:
    // Reads dorrik.ini, opens the database of `dataFolder` and prepares the installation's key
    // (InstallationKey). Raises AppError when any of them cannot be read.
    explicit DataModule(const QString &dataFolder);
    ~DataModule();
    DataModule(const DataModule &) = delete;
    DataModule &operator=(const DataModule &) = delete;

    [[nodiscard]] const BuildSettings &settings() const { return m_settings; }
    [[nodiscard]] const KeyMaterial &keys() const { return m_keys; }
    [[nodiscard]] Store &store() const { return *m_store; }

private:
    BuildSettings m_settings;
    std::unique_ptr<Store> m_store;
    KeyMaterial m_keys;
};
