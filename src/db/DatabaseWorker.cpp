#include "db/DatabaseWorker.h"

#include <pthread.h>

DatabaseWorker::DatabaseWorker()
    : _thread([this] { _run(); })
{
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
