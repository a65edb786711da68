/*
 * Gathers the global and per-conversation notification settings into one JSON payload and passes
 * it to the push targets. initialize connects both settings stores to a detached syncNow and then
 * awaits a sync itself. Each sync builds its payload once, so its targets all get the same
 * settings even if these change during an await.
 */
#include "chat/bridges/NotificationNativeSyncService.h"

#include "chat/bridges/AndroidPushBridge.h"
#include "chat/bridges/ApplePushBridge.h"
#include "platform/AsyncTask.h"
#include "settings/ConversationNotificationSettingsStore.h"
#include "settings/NotificationPreferencesStore.h"

#include <QJsonDocument>

NotificationNativeSyncService &NotificationNativeSyncService::instance()
{
    // The targets are plain pointers that the service does not own. Both bridges are built before
    // the service, so at exit they are destroyed after it.
    static NotificationNativeSyncService service({&AndroidPushBridge::instance(), &ApplePushBridge::instance()});
    return service;
}

NotificationNativeSyncService::NotificationNativeSyncService(QList<NotificationPushTarget *> targets)
    : _targets(std::move(targets))
{}

QCoro::Task<> NotificationNativeSyncService::initialize()
{
    if (!_initialized) {
        // Set before connecting, so later calls skip this block; a second set of connections would
        // start two syncs for each change.
        _initialized = true;
        const auto resync = [this] { startDetached(syncNow(), QStringLiteral("notificationNativeSync")); };
        // With _listeners as the context object, Qt drops the connections when it is destroyed,
        // which keeps the captured this from being used afterwards.
        QObject::connect(&NotificationPreferencesStore::instance().notifier(), &ChangeNotifier::changed, &_listeners,
                         resync);
        QObject::connect(&ConversationNotificationSettingsStore::instance().notifier(), &ChangeNotifier::changed,
                         &_listeners, resync);
    }
    co_await syncNow();
}

QCoro::Task<> NotificationNativeSyncService::syncNow()
{
    const QJsonObject payload = buildPayload();
    const QList<NotificationPushTarget *> targets = _targets;
    // Targets are served one after another, and the badge counts wait until all have the
    // preferences. An exception here ends the sync before any badge count is sent.
    for (NotificationPushTarget *target : targets) {
        co_await target->updateNotificationPreferences(payload);
    }
    for (NotificationPushTarget *target : targets) {
        co_await target->updateBadgeCount(0);
    }
}

QJsonObject NotificationNativeSyncService::buildPayload()
{
    const QByteArray global = NotificationPreferencesStore::instance().current().toJson().toCompactJson();
    QJsonObject conversations;
    const auto &overrides = ConversationNotificationSettingsStore::instance().current().conversations;
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
        // JSON keys are text, so conversation 42 is filed under "42".
        conversations.insert(QString::number(it.key()),
                             QJsonObject{{QStringLiteral("muted"), it->muted},
                                         {QStringLiteral("sound_enabled"), it->soundEnabled},
                                         {QStringLiteral("vibration_enabled"), it->vibrationEnabled},
                                         {QStringLiteral("popup_enabled"), it->popupEnabled}});
    }
    return QJsonObject{{QStringLiteral("global"), QJsonDocument::fromJson(global).object()},
                       {QStringLiteral("conversations"), conversations}};
}
