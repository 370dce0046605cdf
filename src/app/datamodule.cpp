#include "app/datamodule.h"

#include "store/store.h"

DataModule::DataModule(const QString &dataFolder)
    : m_settings(BuildSettings::load(dataFolder + QLatin1String(BuildSettings::fileName)))
    , m_keys(m_settings.keyParts)
    , m_store(Store::open(m_settings.storeLocation, dataFolder, m_keys))
{}

DataModule::~DataModule() = default;
