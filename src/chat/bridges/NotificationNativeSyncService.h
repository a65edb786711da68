#pragma once

#include "chat/bridges/NotificationPushTarget.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>

// Hands the user's notification settings to the phone push bridges whenever they change. Started
// once by the program's start-up; on the desktop the bridges take the settings and do nothing.
class NotificationNativeSyncService
{
public:
    // Over the Android and Apple push bridges.
    static NotificationNativeSyncService &instance();
    explicit NotificationNativeSyncService(QList<NotificationPushTarget *> targets);

    // The first call starts following the notification preferences and the per-conversation
    // settings (each change runs one more sync, not awaited); every call then awaits a sync.
    QCoro::Task<> initialize();
    // Hands every target the settings, then a badge count of 0; a target's failure reaches the caller.
    QCoro::Task<> syncNow();

    bool isInitialized() const { return _initialized; }

    // The settings as the bridges get them: the global preferences and each conversation's own.
    static QJsonObject buildPayload();

private:
    QList<NotificationPushTarget *> _targets;
    QObject _listeners;
    bool _initialized = false;
};
