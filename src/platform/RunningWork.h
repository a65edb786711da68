#pragma once

#include "platform/Completer.h"

#include <QCoroTask>

#include <memory>
#include <vector>

// Counts asynchronous work under way, so that its owner can wait for all of it to end before it
// frees what that work uses (a database that work resumed by a pool thread or a reply would
// write to). Single-threaded.
class RunningWork
{
    struct State
    {
        int running = 0;
        std::vector<Completer<bool>> idleWaiters;
    };

public:
    // Held by one piece of work for as long as it runs.
    class Entry
    {
    public:
        explicit Entry(std::shared_ptr<State> state) : _state(std::move(state)) { ++_state->running; }
        Entry(const Entry &) = delete;
        Entry &operator=(const Entry &) = delete;
        Entry(Entry &&other) noexcept = default;
        Entry &operator=(Entry &&) = delete;
        ~Entry()
        {
            if (_state && --_state->running == 0) {
                for (Completer<bool> &waiter : std::exchange(_state->idleWaiters, {})) {
                    waiter.complete(true);
                }
            }
        }

    private:
        std::shared_ptr<State> _state;
    };

    [[nodiscard]] Entry enter() { return Entry(_state); }

    int running() const { return _state->running; }

    // Ends at once when nothing runs; otherwise once the last entry is gone.
    QCoro::Task<> idle()
    {
        const std::shared_ptr<State> state = _state;
        if (state->running == 0) {
            co_return;
        }
        Completer<bool> turn;
        state->idleWaiters.push_back(turn);
        co_await turn;
    }

private:
    std::shared_ptr<State> _state = std::make_shared<State>();
};
