#include "db/DatabaseWorker.h"

#include <malloc.h>
#include <pthread.h>

namespace {

// Results are built on the worker and freed on the thread that awaited them. glibc then hands
// the worker arena's freed top back to the kernel after almost every job (an madvise that
// flushes the TLB on every core), which made reading a page of messages several times slower.
// Up to 16 MiB of freed memory now stays with the process instead.
void keepFreedMemoryForReuse()
{
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024); });
#endif
}

} // namespace

DatabaseWorker::DatabaseWorker()
    : _thread([this] { _run(); })
{
    keepFreedMemoryForReuse();
}

DatabaseWorker::~DatabaseWorker()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_one();
    _thread.join();
}

void DatabaseWorker::post(std::function<void()> job)
{
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
}

void DatabaseWorker::_run()
{
    pthread_setname_np(pthread_self(), "talvo-db");
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_jobs.empty()) {
                return;
            }
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        // Jobs catch their own errors and hand them to the awaiting caller.
        job();
    }
}
