#include "settings/CallDebugPreferencesStore.h"

CallDebugPreferencesStore &CallDebugPreferencesStore::instance()
{
    static CallDebugPreferencesStore store;
    return store;
}

CallDebugPreferencesStore::CallDebugPreferencesStore()
    : JsonSettingsStore(QStringLiteral("call-debug-preferences.json"))
{}

QCoro::Task<> CallDebugPreferencesStore::update(const CallDebugPreferences::Changes &changes)
{
    return save(current().copyWith(changes));
}
