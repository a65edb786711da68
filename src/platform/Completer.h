#pragma once

#include <QTimer>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

// A result that arrives later from a callback, awaited by one coroutine: the first complete() or
// completeError() wins, later ones do nothing. The waiting coroutine resumes in a later step of the
// event loop, never inside the completing call, so a completer can be completed from a socket
// handler without the waiter running (and perhaps tearing the socket down) underneath it.
// Single-threaded: complete it on the thread that awaits it.
template<typename T>
class Completer
{
public:
    bool isCompleted() const { return _state->completed; }

    void complete(T value)
    {
        if (_state->completed) {
            return;
        }
        _state->value.emplace(std::move(value));
        _finish();
    }

    void completeError(std::exception_ptr error)
    {
        if (_state->completed) {
            return;
        }
        _state->error = std::move(error);
        _finish();
    }

    template<typename E>
    void completeError(const E &error)
    {
        completeError(std::make_exception_ptr(error));
    }

    auto operator co_await() const
    {
        struct Awaiter
        {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->completed; }
            void await_suspend(std::coroutine_handle<> handle) { state->waiter = handle; }
            T await_resume()
            {
                if (state->error) {
                    std::rethrow_exception(state->error);
                }
                return std::move(*state->value);
            }
        };
        return Awaiter{_state};
    }

private:
    struct State
    {
        bool completed = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
    };

    void _finish()
    {
        _state->completed = true;
        if (_state->waiter) {
            QTimer::singleShot(0, [state = _state] {
                if (auto handle = std::exchange(state->waiter, {})) {
                    handle.resume();
                }
            });
        }
    }

    std::shared_ptr<State> _state = std::make_shared<State>();
};
