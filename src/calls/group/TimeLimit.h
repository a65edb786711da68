#pragma once

#include "net/TimeoutException.h"
#include "platform/Clock.h"
#include "platform/Completer.h"
#include "platform/SharedRun.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <type_traits>

// Awaits a task for at most `limit` on the process clock and throws TimeoutException with `text`
// when it takes longer. A task that overran goes on in the background and its outcome is dropped,
// so whatever it works on must stay alive without the caller (pass shared pointers by value).
template<typename T>
QCoro::Task<T> withTimeLimit(QCoro::Task<T> task, std::chrono::milliseconds limit, QString text)
{
    Completer<bool> settled;
    const SharedRun<T> run(std::move(task), [settled]() mutable { settled.complete(true); });
    const auto timer = Clock::instance().schedule(limit, [settled]() mutable { settled.complete(false); });
    const bool inTime = co_await settled;
    if (!inTime) {
        throw TimeoutException(text, limit);
    }
    if constexpr (std::is_void_v<T>) {
        co_await run.result();
    } else {
        co_return co_await run.result();
    }
}
