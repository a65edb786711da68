/*
 * Starts both registration syncs detached, so sync does not wait for them, while unregister awaits
 * Android and then Apple, and an exception from the first skips the second.
 */
#include "chat/bridges/PushRegistrations.h"

#include "chat/bridges/AndroidPushBridge.h"
#include "chat/bridges/ApplePushBridge.h"
#include "platform/AsyncTask.h"

namespace PushRegistrations {

void sync()
{
    startDetached(AndroidPushBridge::instance().syncRegistration(), QStringLiteral("androidPush.sync"));
    startDetached(ApplePushBridge::instance().syncRegistration(), QStringLiteral("applePush.sync"));
}

QCoro::Task<> unregister()
{
    co_await AndroidPushBridge::instance().unregister();
    co_await ApplePushBridge::instance().unregister();
}

} // namespace PushRegistrations
