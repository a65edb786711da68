#pragma once

#include "settings/CallDebugPreferences.h"
#include "settings/JsonSettingsStore.h"

// The user's call debugging switches (the environment may turn them on as well, see ServerDefaults).
class CallDebugPreferencesStore : public JsonSettingsStore<CallDebugPreferences>
{
public:
    static CallDebugPreferencesStore &instance();

    // Saves a copy of the current switches with the given ones changed.
    QCoro::Task<> update(const CallDebugPreferences::Changes &changes);

private:
    CallDebugPreferencesStore();
};
