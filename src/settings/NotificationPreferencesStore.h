#pragma once

#include "settings/JsonSettingsStore.h"
#include "settings/NotificationPreferences.h"

// The user's notification, sound and badge preferences.
class NotificationPreferencesStore : public JsonSettingsStore<NotificationPreferences>
{
public:
    static NotificationPreferencesStore &instance();

    // Saves a copy of the current preferences with the given switches changed.
    QCoro::Task<> update(const NotificationPreferences::Changes &changes);
    // Saves the defaults: every switch on.
    QCoro::Task<> reset();

private:
    NotificationPreferencesStore();
};
