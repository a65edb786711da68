#pragma once

#include "calls/rtc/OffLoopWorkers.h"
#include "platform/Clock.h"
#include "platform/Completer.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

// A worker thread that is joined once its work is done, so that no thread of ours is still on its
// way out when the process ends (LeakSanitizer's end-of-process check trips over such threads). A
// worker that never finished is let go at the end.
struct OffLoopWorker
{
    std::thread thread;
    ~OffLoopWorker()
    {
        if (thread.joinable()) {
            thread.detach();
        }
    }
};

// Runs blocking GStreamer work (state changes that may hang on a broken device or network) on a
// thread of its own, so the event loop never waits on it, and waits for it at most `limit` on the
// process clock. Nothing when the limit passed first; the work then finishes on its own.
// (Callers keep the work in a local: GCC 12 destroys a capturing lambda written inside a co_await
// expression twice.)
template<typename T>
QCoro::Task<std::optional<T>> runOffEventLoop(const std::function<T()> &work, std::chrono::milliseconds limit)
{
    Completer<std::optional<T>> done;
    auto worker = std::make_shared<OffLoopWorker>();
    OffLoopWorkers::started();
    worker->thread = std::thread([work, done, worker]() mutable {
        T result = work();
        // Told only once the result is posted: the application object waits for this as it goes.
        if (QCoreApplication *const app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app,
                [done, result, worker]() mutable {
                    // The thread has nothing left to do but end.
                    worker->thread.join();
                    done.complete(std::move(result));
                },
                Qt::QueuedConnection);
        }
        OffLoopWorkers::finished();
    });
    const auto timeout = Clock::instance().schedule(limit, [done]() mutable { done.complete(std::nullopt); });
    co_return co_await done;
}
