#pragma once

#include "platform/Clock.h"
#include "platform/Completer.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

// Runs blocking GStreamer work (state changes that may hang on a broken device or network) on a
// thread of its own, so the event loop never waits on it, and waits for it at most `limit` on the
// process clock. Nothing when the limit passed first; the work then finishes on its own.
// (Callers keep the work in a local: GCC 12 destroys a capturing lambda written inside a co_await
// expression twice.)
template<typename T>
QCoro::Task<std::optional<T>> runOffEventLoop(const std::function<T()> &work, std::chrono::milliseconds limit)
{
    Completer<std::optional<T>> done;
    std::thread([work, done]() mutable {
        T result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done, result]() mutable { done.complete(std::move(result)); }, Qt::QueuedConnection);
    }).detach();
    const auto timeout = Clock::instance().schedule(limit, [done]() mutable { done.complete(std::nullopt); });
    co_return co_await done;
}
