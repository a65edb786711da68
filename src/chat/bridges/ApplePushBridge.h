#pragma once

#include "chat/bridges/NotificationPushTarget.h"
#include "platform/EventFeed.h"

enum class ApplePushAuthorizationStatus { unsupported };
enum class ApplePushEnvironment { unsupported };

// What the Apple push registration reports; on this platform it is unsupported throughout.
struct ApplePushState
{
    ApplePushAuthorizationStatus authorizationStatus = ApplePushAuthorizationStatus::unsupported;
    ApplePushEnvironment environment = ApplePushEnvironment::unsupported;

    friend bool operator==(const ApplePushState &, const ApplePushState &) = default;
};

// Push notifications on Apple platforms. Inert here: its feed never delivers and every operation
// completes at once without effect.
class ApplePushBridge final : public NotificationPushTarget
{
public:
    static ApplePushBridge &instance();

    const ApplePushState &state() const { return _state; }
    EventStream<ApplePushState> onStateChanged() const { return _states.stream(); }

    QCoro::Task<> updateNotificationPreferences(QJsonObject payload) override;
    QCoro::Task<> updateBadgeCount(int count) override;

    // The chat service's hooks: start-up, every attached connection and disposal.
    QCoro::Task<> initialize();
    QCoro::Task<> syncRegistration();
    QCoro::Task<> unregister();

private:
    ApplePushBridge() = default;

    ApplePushState _state;
    EventFeed<ApplePushState> _states;
};
