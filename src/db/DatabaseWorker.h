#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One background thread that runs jobs strictly in the order they were posted. SQLite work
// stays off the user-interface loop, and one connection is only ever touched by one thread.
class DatabaseWorker
{
public:
    DatabaseWorker();
    // Runs every job still queued, then ends the thread.
    ~DatabaseWorker();
    DatabaseWorker(const DatabaseWorker &) = delete;
    DatabaseWorker &operator=(const DatabaseWorker &) = delete;

    void post(std::function<void()> job);

private:
    void _run();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    bool _stopping = false;
    std::thread _thread;
};
