#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

#include "platform/TimerHandle.h"

// Time and timers for everything that waits. Tests swap in a manual clock so that
// waits of seconds pass instantly and in a known order.
class Clock
{
public:
    virtual ~Clock() = default;

    // Milliseconds since the epoch.
    virtual qint64 nowMs() const = 0;
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }

    // Runs fn once after the delay; destroying or cancelling the handle first prevents it.
    virtual std::unique_ptr<TimerHandle> schedule(std::chrono::milliseconds delay, std::function<void()> fn) = 0;

    // Completes after the delay on the current event loop.
    QCoro::Task<> sleep(std::chrono::milliseconds delay);

    // The process-wide clock; a test may install its own (nullptr restores the system clock).
    static Clock &instance();
    static void setInstance(Clock *clock);
};
