/*
 * Holds the one store for the notification switches; update builds on the current value, so load
 * has to finish first.
 */
#include "settings/NotificationPreferencesStore.h"

NotificationPreferencesStore &NotificationPreferencesStore::instance()
{
    static NotificationPreferencesStore store;
    return store;
}

NotificationPreferencesStore::NotificationPreferencesStore()
    : JsonSettingsStore(QStringLiteral("notification-preferences.json"))
{}

QCoro::Task<> NotificationPreferencesStore::update(const NotificationPreferences::Changes &changes)
{
    return save(current().copyWith(changes));
}

// Needs no load beforehand, since the defaults replace every stored switch.
QCoro::Task<> NotificationPreferencesStore::reset()
{
    return save(NotificationPreferences{});
}
