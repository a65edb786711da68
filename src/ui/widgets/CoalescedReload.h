#pragma once

#include "platform/Clock.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

// When a screen rereads its stored data after change notices: a read starts once the notices have
// been quiet for 80 ms, one read at a time, and notices during a read give one more read after it.
// With one read in flight the results are applied in the order the reads started, so an older read
// never overwrites a newer one. Times come from Clock::instance().
//
// Interface thread only. The read applies its own result and checks itself that its screen is
// still there; this object may go away during a read.
class CoalescedReload
{
public:
    static constexpr std::chrono::milliseconds quietTime{80};

    explicit CoalescedReload(std::function<QCoro::Task<>()> read);
    ~CoalescedReload();
    CoalescedReload(const CoalescedReload &) = delete;
    CoalescedReload &operator=(const CoalescedReload &) = delete;

    // A change notice: the read starts 80 ms after the last one.
    void notice();
    // Reads at once (at open), or right after the running read.
    void now();
    bool running() const { return _running; }

private:
    void _due();
    QCoro::Task<> _run(std::shared_ptr<bool> alive);

    std::function<QCoro::Task<>()> _read;
    std::unique_ptr<TimerHandle> _timer;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    bool _running = false;
    bool _pending = false;
};
