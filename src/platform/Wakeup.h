#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <vector>

// Lets coroutines wait until a callback says that something changed. Waiters are resumed from the
// event loop, never inside the callback, so a resumed coroutine may destroy whatever called
// notify(). Waiters re-check their own condition after each wake-up.
class Wakeup
{
public:
    void notify()
    {
        if (_state->waiters.empty() || _state->resumeQueued) {
            return;
        }
        _state->resumeQueued = true;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [state = _state] {
            state->resumeQueued = false;
            const auto waiters = std::exchange(state->waiters, {});
            for (const auto waiter : waiters) {
                waiter.resume();
            }
        }, Qt::QueuedConnection);
    }

    // Awaitable: suspends until the next notify().
    auto wait()
    {
        struct Awaiter
        {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
            void await_resume() const noexcept {}
        };
        return Awaiter{_state};
    }

private:
    struct State
    {
        std::vector<std::coroutine_handle<>> waiters;
        bool resumeQueued = false;
    };
    std::shared_ptr<State> _state = std::make_shared<State>();
};
