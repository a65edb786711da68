#pragma once

#include "platform/EventStream.h"
#include "platform/Subscription.h"

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <map>
#include <memory>
#include <set>

class Clock;
class HostMethodChannel;

// On the host of a session: reads the viewer's input messages from the session's input feed and
// injects them through the host code's remote channel ("injectMouseEvent", "injectKeyEvent"),
// without waiting for the host code. Pointer moves pass at most one per 16 ms; a key's repeated
// presses while it is held pass at most one per 33 ms, so a press of another key (the C of a
// quick Ctrl+C) always passes. Buttons, wheel and releases always pass. Numbers are checked before
// they become integers: key codes are virtual-key codes (1 to 254), buttons 0 to 3, and a wheel
// message turns at most maxWheelSteps steps. Unreadable messages are dropped. A failing injection
// is logged once for the handler's life; once the channel turns out missing, nothing more is sent
// to it. Event loop thread only.
class RemoteDesktopInputHandler
{
public:
    static constexpr std::chrono::milliseconds moveInterval{16};
    static constexpr std::chrono::milliseconds keyRepeatInterval{33};
    // The most wheel steps one message turns.
    static constexpr int maxWheelSteps = 3;

    // Subscribes to the feed at once.
    RemoteDesktopInputHandler(EventStream<QString> inputFeed, std::shared_ptr<HostMethodChannel> channel, Clock &clock);
    // Disposes.
    ~RemoteDesktopInputHandler();
    RemoteDesktopInputHandler(const RemoteDesktopInputHandler &) = delete;
    RemoteDesktopInputHandler &operator=(const RemoteDesktopInputHandler &) = delete;

    // Later messages are no longer read, and the keys and buttons the viewer still holds go up.
    void dispose();

    struct Health;

private:
    void _handleRaw(const QString &text);
    void _handleMouseMove(const QJsonObject &message);
    void _handleMouseButton(const QJsonObject &message, int eventType);
    void _handleMouseScroll(const QJsonObject &message);
    void _handleKeyDown(const QJsonObject &message);
    void _handleKeyUp(const QJsonObject &message);
    void _injectPointer(double x, double y, QVariantMap event);
    void _inject(const QString &method, const QVariantMap &argument);
    void _releaseHeld();

    std::shared_ptr<HostMethodChannel> _channel;
    Clock &_clock;
    Subscription _subscription;
    qint64 _lastMoveMs = 0;
    // Held keys by virtual-key code (at most one per code), with the time their last press passed.
    std::map<int, qint64> _heldKeys;
    std::set<int> _heldButtons;
    // Where the last pointer event happened.
    double _lastX = 0;
    double _lastY = 0;
    std::shared_ptr<Health> _health;
};
