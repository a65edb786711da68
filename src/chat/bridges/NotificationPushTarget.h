#pragma once

#include <QCoroTask>
#include <QJsonObject>

// A phone platform's push bridge as the notification settings sync reaches it.
class NotificationPushTarget
{
public:
    virtual ~NotificationPushTarget() = default;
    virtual QCoro::Task<> updateNotificationPreferences(QJsonObject payload) = 0;
    virtual QCoro::Task<> updateBadgeCount(int count) = 0;
};
