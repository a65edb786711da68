/*
 * Supplies the instances and coroutine bodies of four bridges, so that callers can await them as
 * they would working ones. The operations finish without awaiting anything and touch neither state
 * nor feeds. Only the two media functions carry a result: no metadata, and the given path marked
 * as not compressed.
 */
#include "chat/bridges/AndroidMediaBridge.h"
#include "chat/bridges/AndroidPushBridge.h"
#include "chat/bridges/AppleCallKitBridge.h"
#include "chat/bridges/ApplePushBridge.h"

// Every phone-platform bridge does nothing on the desktop; they share this one file.

AndroidPushBridge &AndroidPushBridge::instance()
{
    // Built once, on the first call, and kept until the program exits, which lets
    // NotificationNativeSyncService hold a plain pointer to it.
    static AndroidPushBridge bridge;
    return bridge;
}

QCoro::Task<> AndroidPushBridge::updateNotificationPreferences(QJsonObject)
{
    // The co_return makes this body a coroutine, and so gives the caller a task that is already
    // complete.
    co_return;
}
QCoro::Task<> AndroidPushBridge::updateBadgeCount(int)
{
    co_return;
}
QCoro::Task<> AndroidPushBridge::initialize()
{
    co_return;
}
QCoro::Task<> AndroidPushBridge::initializeCallPush()
{
    co_return;
}
QCoro::Task<> AndroidPushBridge::syncRegistration()
{
    co_return;
}
QCoro::Task<> AndroidPushBridge::unregister()
{
    co_return;
}

ApplePushBridge &ApplePushBridge::instance()
{
    static ApplePushBridge bridge;
    return bridge;
}

QCoro::Task<> ApplePushBridge::updateNotificationPreferences(QJsonObject)
{
    co_return;
}
QCoro::Task<> ApplePushBridge::updateBadgeCount(int)
{
    co_return;
}
QCoro::Task<> ApplePushBridge::initialize()
{
    co_return;
}
QCoro::Task<> ApplePushBridge::syncRegistration()
{
    co_return;
}
QCoro::Task<> ApplePushBridge::unregister()
{
    co_return;
}

AppleCallKitBridge &AppleCallKitBridge::instance()
{
    static AppleCallKitBridge bridge;
    return bridge;
}

QCoro::Task<> AppleCallKitBridge::initialize()
{
    co_return;
}

AndroidMediaBridge &AndroidMediaBridge::instance()
{
    static AndroidMediaBridge bridge;
    return bridge;
}

QCoro::Task<std::optional<AndroidVideoMetadata>> AndroidMediaBridge::readVideoMetadata(QString)
{
    co_return std::nullopt;
}

QCoro::Task<AndroidVideoCompressionResult> AndroidMediaBridge::compressVideo(QString filePath, bool)
{
    // The compressed flag keeps its default of false, whatever the second argument asks: "a.mp4"
    // comes back as "a.mp4", not compressed.
    AndroidVideoCompressionResult result;
    result.filePath = std::move(filePath);
    co_return result;
}
