#pragma once

#include "ui/settings/SettingsViewModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The debug page: the three call debug switches as stored, saved through the settings tab one
// save at a time. The switches follow the tab's saving flag as it changes, so a page opened
// during a save does not stay disabled after it.
class DebugSettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(SettingsViewModel *settings READ settings WRITE setSettings NOTIFY changed)
    Q_PROPERTY(bool forceRelay READ forceRelay NOTIFY changed)
    Q_PROPERTY(bool forceTurns READ forceTurns NOTIFY changed)
    Q_PROPERTY(bool callDiagnostics READ callDiagnostics NOTIFY changed)
    // The switches take a change now.
    Q_PROPERTY(bool switchesEnabled READ switchesEnabled NOTIFY changed)

public:
    explicit DebugSettingsViewModel(QObject *parent = nullptr);

    SettingsViewModel *settings() const { return _settings; }
    void setSettings(SettingsViewModel *settings);
    bool forceRelay() const;
    bool forceTurns() const;
    bool callDiagnostics() const;
    bool switchesEnabled() const { return _settings && !_settings->debugSaving(); }

    Q_INVOKABLE void setForceRelay(bool on);
    Q_INVOKABLE void setForceTurns(bool on);
    Q_INVOKABLE void setCallDiagnostics(bool on);

Q_SIGNALS:
    void changed();

private:
    void _save(const CallDebugPreferences::Changes &changes);

    QPointer<SettingsViewModel> _settings;
};
