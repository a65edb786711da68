#pragma once

#include "platform/Clock.h"

// Wall-clock time and QTimer-based timers on the calling thread's event loop.
class SystemClock final : public Clock
{
public:
    qint64 nowMs() const override;
    std::unique_ptr<TimerHandle> schedule(std::chrono::milliseconds delay, std::function<void()> fn) override;
};
