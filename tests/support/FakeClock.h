#pragma once

#include "platform/Clock.h"

#include <map>
#include <memory>
#include <utility>

// A clock that only moves when the test says so. Installing it (ScopedFakeClock) makes every
// Clock::instance() user wait on it, so seconds-long timers pass at once and in order.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(qint64 startMs = 1'700'000'000'000);

    qint64 nowMs() const override { return _nowMs; }
    std::unique_ptr<TimerHandle> schedule(std::chrono::milliseconds delay, std::function<void()> fn) override;

    // Moves time forward, firing every timer that falls due on the way, in due order.
    // Events posted by a fired timer are processed before the next one fires.
    void advance(std::chrono::milliseconds by);
    void setNowMs(qint64 ms) { _nowMs = ms; }
    int pendingTimers() const;

private:
    struct Entry
    {
        std::function<void()> fn;
    };
    qint64 _nowMs;
    quint64 _nextSeq = 0;
    // Keyed by (due time, sequence) so equal due times fire in scheduling order.
    std::shared_ptr<std::map<std::pair<qint64, quint64>, Entry>> _timers =
        std::make_shared<std::map<std::pair<qint64, quint64>, Entry>>();
};

// Installs a FakeClock as Clock::instance() for the life of this object.
class ScopedFakeClock
{
public:
    ScopedFakeClock() { Clock::setInstance(&clock); }
    ~ScopedFakeClock() { Clock::setInstance(nullptr); }
    FakeClock clock;
};
