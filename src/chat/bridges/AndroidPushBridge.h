#pragma once

#include "chat/bridges/NotificationPushTarget.h"
#include "platform/EventFeed.h"

#include <QString>

enum class AndroidPushAuthorizationStatus { unsupported };

// What the Android push registration reports; on this platform it is unsupported throughout.
struct AndroidPushState
{
    AndroidPushAuthorizationStatus authorizationStatus = AndroidPushAuthorizationStatus::unsupported;
    QString pushProvider = QStringLiteral("unsupported");
    bool pushServicesAvailable = false;
    bool alternativePushServicesAvailable = false;
    bool fullScreenCallNoticesAvailable = false;

    friend bool operator==(const AndroidPushState &, const AndroidPushState &) = default;
};

// A call announced through Android push.
struct AndroidCallPushEvent
{
    QString callId;
};

// Push notifications on Android. Inert here: its feeds never deliver and every operation completes
// at once without effect.
class AndroidPushBridge final : public NotificationPushTarget
{
public:
    static AndroidPushBridge &instance();

    const AndroidPushState &state() const { return _state; }
    EventStream<AndroidPushState> onStateChanged() const { return _states.stream(); }
    EventStream<AndroidCallPushEvent> onCallPush() const { return _callPushes.stream(); }

    QCoro::Task<> updateNotificationPreferences(QJsonObject payload) override;
    QCoro::Task<> updateBadgeCount(int count) override;

    // The chat service's hooks: start-up, every attached connection, calls that end or are
    // refused, and disposal.
    QCoro::Task<> initialize();
    QCoro::Task<> initializeCallPush();
    QCoro::Task<> syncRegistration();
    QCoro::Task<> unregister();

private:
    AndroidPushBridge() = default;

    AndroidPushState _state;
    EventFeed<AndroidPushState> _states;
    EventFeed<AndroidCallPushEvent> _callPushes;
};
