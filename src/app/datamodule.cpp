#include "datamodule.h"

#include "store.h"

DataModule::DataModule(const QString &programFolder)
    : m_settings(BuildSettings::load(programFolder + QLatin1String(BuildSettings::fileName)))
    , m_keys(m_settings.keyParts)
    , m_store(Store::open(programFolder, m_keys))
{}

DataModule::~DataModule() = default;
