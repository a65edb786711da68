#pragma once

#include "db/DatabaseJob.h"
#include "db/DatabaseWorker.h"
#include "db/SqliteConnection.h"

#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

// An open database: one SQLite connection living on its own worker thread. Every operation is
// one job on that worker, run in call order; a job that needs several statements runs them all,
// so nothing else on this connection comes between them.
class SqliteDatabase
{
public:
    explicit SqliteDatabase(QString path);
    // Finishes every queued job, then closes the connection.
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    const QString &path() const { return _path; }

    // Opens the connection on the worker and runs `prepare` on it; when either fails the
    // connection is closed again and every later job fails with that error.
    DatabaseJob<void> openConnection(int busyTimeoutMs, std::function<void(SqliteConnection &)> prepare);

    // Runs `work(connection)` on the worker. Take the job into a variable and co_await that:
    // GCC 12 destroys a capturing lambda written inside a co_await expression twice.
    template<typename Work>
    auto run(Work work) -> DatabaseJob<std::invoke_result_t<Work &, SqliteConnection &>>
    {
        using Result = std::invoke_result_t<Work &, SqliteConnection &>;
        auto [job, runnable] = DatabaseJob<Result>::make([this, work = std::move(work)]() mutable -> Result {
            return work(_connectionOrThrow());
        });
        _worker.post(std::move(runnable));
        _jobsPosted.fetch_add(1, std::memory_order_relaxed);
        return job;
    }

    // How many jobs run() has handed to the worker: each is one round trip of a caller that awaits
    // it. For benchmarks that count the round trips of an operation.
    quint64 jobsPosted() const { return _jobsPosted.load(std::memory_order_relaxed); }

    // Closes the connection after the jobs already queued; later jobs fail with a state error.
    DatabaseJob<void> close();

    // The text of the state error for a database that is not open.
    static QString notOpenedMessage();

private:
    SqliteConnection &_connectionOrThrow();

    QString _path;
    // Touched only on the worker. Declared before the worker, so that the worker has finished
    // with them before they go.
    std::unique_ptr<SqliteConnection> _connection;
    std::exception_ptr _openError;
    std::atomic<quint64> _jobsPosted = 0;
    DatabaseWorker _worker;
};
