/*
 * Keeps a mutex-guarded tally that started() raises and finished() lowers, waking whoever sleeps
 * in waitUntilIdle(). The first start under an application object also registers a routine that
 * does the bounded wait as that object goes. started() must come before its matching finished(),
 * or the tally would drop below its true value.
 */
#include "calls/rtc/OffLoopWorkers.h"

#include "platform/Log.h"

#include <QCoreApplication>

#include <condition_variable>
#include <mutex>

namespace {

std::mutex tallyMutex;
std::condition_variable tallyChanged;
int atWork = 0;
// Post routines run once per application object and are then forgotten.
bool exitWaitRegistered = false;

void waitAtExit()
{
    {
        // Cleared so that a worker started under a later application object registers the wait
        // again.
        const std::lock_guard lock(tallyMutex);
        exitWaitRegistered = false;
    }
    if (!OffLoopWorkers::waitUntilIdle(OffLoopWorkers::exitLimit)) {
        qCWarning(logCall).noquote() << logLine(QStringLiteral("offLoopWork stillRunningAtExit"),
                                                {{QStringLiteral("ms"), qint64(OffLoopWorkers::exitLimit.count())}});
    }
}

} // namespace

void OffLoopWorkers::started()
{
    bool registerExitWait = false;
    {
        const std::lock_guard lock(tallyMutex);
        ++atWork;
        // Decided under the lock, so of two workers starting together only one registers the
        // routine. Without an application object the flag stays false and the next start tries
        // again.
        registerExitWait = !exitWaitRegistered && QCoreApplication::instance();
        exitWaitRegistered = exitWaitRegistered || registerExitWait;
    }
    if (registerExitWait) {
        qAddPostRoutine(waitAtExit);
    }
}

void OffLoopWorkers::finished()
{
    {
        const std::lock_guard lock(tallyMutex);
        --atWork;
    }
    tallyChanged.notify_all();
}

bool OffLoopWorkers::waitUntilIdle(std::chrono::milliseconds limit)
{
    std::unique_lock lock(tallyMutex);
    return tallyChanged.wait_for(lock, limit, [] { return atWork == 0; });
}
