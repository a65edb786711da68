#pragma once

#include "settings/DataAndStorageSettings.h"
#include "settings/JsonSettingsStore.h"

// The data and storage settings: automatic photo download and link previews.
class DataAndStorageSettingsStore : public JsonSettingsStore<DataAndStorageSettings>
{
public:
    static DataAndStorageSettingsStore &instance();

    // Saves a copy of the current settings with the given switches changed.
    QCoro::Task<> update(const DataAndStorageSettings::Changes &changes);

private:
    DataAndStorageSettingsStore();
};
