/*
 * Holds the one store for these switches; update merges into the current value, so load has to
 * finish before the first update.
 */
#include "settings/DataAndStorageSettingsStore.h"

DataAndStorageSettingsStore &DataAndStorageSettingsStore::instance()
{
    static DataAndStorageSettingsStore store;
    return store;
}

DataAndStorageSettingsStore::DataAndStorageSettingsStore()
    : JsonSettingsStore(QStringLiteral("data-and-storage-settings.json"))
{}

QCoro::Task<> DataAndStorageSettingsStore::update(const DataAndStorageSettings::Changes &changes)
{
    return save(current().copyWith(changes));
}
