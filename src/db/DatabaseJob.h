#pragma once

#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace DatabaseJobDetail {

// The object on the calling thread that receives finished jobs, so that an awaiting coroutine
// always resumes on the thread (and event loop) that started the job.
QObject *callerContext();

template<typename T>
struct State
{
    std::conditional_t<std::is_void_v<T>, std::monostate, std::optional<T>> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    bool finished = false;

    void finish()
    {
        finished = true;
        if (auto handle = std::exchange(waiter, {})) {
            handle.resume();
        }
    }
};

} // namespace DatabaseJobDetail

// The awaitable result of one job on the database worker: co_await gives the job's value or
// rethrows its exception, resuming on the thread that posted the job.
template<typename T>
class DatabaseJob
{
public:
    using State = DatabaseJobDetail::State<T>;

    explicit DatabaseJob(std::shared_ptr<State> state) : _state(std::move(state)) {}

    bool await_ready() const noexcept { return _state->finished; }
    void await_suspend(std::coroutine_handle<> handle) { _state->waiter = handle; }
    T await_resume()
    {
        if (_state->error) {
            std::rethrow_exception(_state->error);
        }
        if constexpr (!std::is_void_v<T>) {
            return std::move(*_state->value);
        }
    }

    // Pairs a job with the runnable that performs `work` on the worker and reports back to the
    // calling thread. Must be called on the calling thread.
    template<typename Work>
    static std::pair<DatabaseJob, std::function<void()>> make(Work work)
    {
        auto state = std::make_shared<State>();
        QObject *context = DatabaseJobDetail::callerContext();
        std::function<void()> runnable = [state, context, work = std::move(work)]() mutable {
            try {
                if constexpr (std::is_void_v<T>) {
                    work();
                } else {
                    state->value.emplace(work());
                }
            } catch (...) {
                state->error = std::current_exception();
            }
            QMetaObject::invokeMethod(context, [state] { state->finish(); }, Qt::QueuedConnection);
        };
        return {DatabaseJob(std::move(state)), std::move(runnable)};
    }

private:
    std::shared_ptr<State> _state;
};
