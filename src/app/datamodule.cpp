#include "app/datamodule.h"

#include "store/installationkey.h"
#include "store/store.h"

DataModule::DataModule(const QString &dataFolder)
    : m_settings(BuildSettings::load(dataFolder + QLatin1String(BuildSettings::fileName)))
    , m_store(Store::open(m_settings.storeLocation, dataFolder, KeyMaterial(m_settings.keyParts)))
    , m_keys(InstallationKey::prepare(*m_store, dataFolder, KeyMaterial(m_settings.keyParts)))
{}

DataModule::~DataModule() = default;
