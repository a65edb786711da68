#include "platform/Clock.h"

#include "platform/SystemClock.h"
#include "platform/TimerHandle.h"

namespace {

Clock *&installedClock()
{
    static Clock *clock = nullptr;
    return clock;
}

struct SleepAwaiter
{
    Clock &clock;
    std::chrono::milliseconds delay;
    std::unique_ptr<TimerHandle> timer;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        timer = clock.schedule(delay, [handle] { handle.resume(); });
    }
    void await_resume() noexcept {}
};

} // namespace

QCoro::Task<> Clock::sleep(std::chrono::milliseconds delay)
{
    co_await SleepAwaiter{*this, delay, nullptr};
}

Clock &Clock::instance()
{
    static SystemClock systemClock;
    Clock *clock = installedClock();
    return clock ? *clock : systemClock;
}

void Clock::setInstance(Clock *clock)
{
    installedClock() = clock;
}
