#pragma once

#include "platform/Completer.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

// One asynchronous run that any number of callers await: each gets its result or its error.
// The run starts at once and keeps going whether or not anyone waits for it.
template<typename T>
class SharedRun
{
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

public:
    // `finished` is called when the run ends, before any waiter resumes.
    explicit SharedRun(QCoro::Task<T> work, std::function<void()> finished = {})
    {
        auto started = _run(_state, std::move(work), std::move(finished));
        Q_UNUSED(started);
    }

    bool isDone() const { return _state->done; }

    QCoro::Task<T> result() const
    {
        const std::shared_ptr<State> state = _state;
        if (!state->done) {
            Completer<bool> turn;
            state->waiters.push_back(turn);
            co_await turn;
        }
        if (state->error) {
            std::rethrow_exception(state->error);
        }
        if constexpr (!std::is_void_v<T>) {
            // A copy per waiter: QCoro's co_return of an lvalue moves from it.
            T copy = *state->value;
            co_return copy;
        }
    }

private:
    struct State
    {
        bool done = false;
        std::optional<Value> value;
        std::exception_ptr error;
        std::vector<Completer<bool>> waiters;
    };

    static QCoro::Task<> _run(std::shared_ptr<State> state, QCoro::Task<T> work, std::function<void()> finished)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(work);
                state->value.emplace();
            } else {
                state->value.emplace(co_await std::move(work));
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
        if (finished) {
            finished();
        }
        // Waiters resume in later steps of the event loop (see Completer).
        for (Completer<bool> &waiter : std::exchange(state->waiters, {})) {
            waiter.complete(true);
        }
    }

    std::shared_ptr<State> _state = std::make_shared<State>();
};
