/*
 * Keeps no switch positions of its own: each getter reads the store's current preferences, and
 * each setter sends a change naming one switch through the settings object held in _settings. Both
 * the store's notifier and that settings object feed the one changed signal, on which QML reads
 * the properties again. Saves run detached, so a setter does not wait for its save.
 */
#include "ui/settings/DebugSettingsViewModel.h"

#include "platform/AsyncTask.h"
#include "settings/CallDebugPreferencesStore.h"

DebugSettingsViewModel::DebugSettingsViewModel(QObject *parent) : QObject(parent)
{
    connect(&CallDebugPreferencesStore::instance().notifier(), &ChangeNotifier::changed, this,
            &DebugSettingsViewModel::changed);
}

void DebugSettingsViewModel::setSettings(SettingsViewModel *settings)
{
    if (_settings) {
        // Drops only the old object's connections; the store's notifier is another sender and
        // stays connected.
        disconnect(_settings, nullptr, this, nullptr);
    }
    _settings = settings;
    if (settings) {
        connect(settings, &SettingsViewModel::changed, this, &DebugSettingsViewModel::changed);
    }
    Q_EMIT changed();
}

bool DebugSettingsViewModel::forceRelay() const { return CallDebugPreferencesStore::instance().current().forceRelay; }
bool DebugSettingsViewModel::forceTurns() const { return CallDebugPreferencesStore::instance().current().forceTurns; }
bool DebugSettingsViewModel::callDiagnostics() const
{
    return CallDebugPreferencesStore::instance().current().callDiagnostics;
}

void DebugSettingsViewModel::setForceRelay(bool on) { _save({.forceRelay = on}); }
void DebugSettingsViewModel::setForceTurns(bool on) { _save({.forceTurns = on}); }
void DebugSettingsViewModel::setCallDiagnostics(bool on) { _save({.callDiagnostics = on}); }

void DebugSettingsViewModel::_save(const CallDebugPreferences::Changes &changes)
{
    if (_settings) {
        startDetached(_settings->updateCallDebugPreferences(changes), QStringLiteral("settings.callDebug"));
    }
    // A dropped change leaves the switch where the store says.
    Q_EMIT changed();
}
