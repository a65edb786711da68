/*
 * Keeps reads from overlapping with two flags: _running stops a second start, and _pending sends
 * the loop in _run round once more, however many requests came during the read.
 */
#include "ui/widgets/CoalescedReload.h"

#include "platform/AsyncTask.h"

CoalescedReload::CoalescedReload(std::function<QCoro::Task<>()> read) : _read(std::move(read)) {}

CoalescedReload::~CoalescedReload() { *_alive = false; }

void CoalescedReload::notice()
{
    _timer = Clock::instance().schedule(quietTime, [this] { _due(); });
}

void CoalescedReload::now()
{
    _timer.reset();
    _due();
}

void CoalescedReload::_due()
{
    if (_running) {
        _pending = true;
        return;
    }
    _running = true;
    startDetached(_run(_alive), QStringLiteral("screen.reload"));
}

QCoro::Task<> CoalescedReload::_run(std::shared_ptr<bool> alive)
{
    while (true) {
        try {
            co_await _read();
        } catch (...) {
            // The read keeps what its screen shows; the next notice reads again.
        }
        // The coroutine shares this flag with the object, so it can be tested after destruction,
        // when the members below are gone.
        if (!*alive) {
            co_return;
        }
        if (!_pending) {
            _running = false;
            co_return;
        }
        _pending = false;
    }
}
