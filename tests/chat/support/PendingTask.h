/*
 * Wraps a coroutine task so that a test can go on while it runs and read the outcome afterwards. A
 * helper coroutine awaits the task and writes the value or the exception into a state it shares
 * with the wrapper.
 */
#pragma once

#include "platform/AsyncTask.h"
#include "protocol/TalvoProtocolException.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

// A task started now and left to run, whose outcome a test looks at later (QTRY_VERIFY(p.isDone())).
template<typename T = void>
class PendingTask
{
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

public:
    // Runs up to the task's first real suspension, so isDone may already be true when the
    // constructor returns.
    explicit PendingTask(QCoro::Task<T> task)
    {
        auto running = _run(_state, std::move(task));
        Q_UNUSED(running);
    }

    bool isDone() const { return _state->done; }
    bool succeeded() const { return _state->done && !_state->error; }
    // Needs a task that succeeded; before that, or after a failure, there is no value to refer to.
    const Value &value() const { return *_state->value; }
    std::exception_ptr error() const { return _state->error; }
    QString errorText() const { return _state->error ? describeException(_state->error) : QString(); }
    // The code of a protocol error, when the task failed with one.
    std::optional<int> errorCode() const
    {
        try {
            if (_state->error) {
                std::rethrow_exception(_state->error);
            }
        } catch (const TalvoProtocolException &e) {
            return e.code();
        } catch (...) {}
        return std::nullopt;
    }

private:
    struct State
    {
        bool done = false;
        std::optional<Value> value;
        std::exception_ptr error;
    };

    // Static, with the state held by shared pointer, so the coroutine does not depend on the
    // wrapper, which may go first.
    static QCoro::Task<> _run(std::shared_ptr<State> state, QCoro::Task<T> task)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                state->value.emplace();
            } else {
                state->value.emplace(co_await std::move(task));
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        // Set last, so done implies that the value or the error is there.
        state->done = true;
    }

    std::shared_ptr<State> _state = std::make_shared<State>();
};
