#include "db/SqliteDatabase.h"

#include "platform/StateError.h"

SqliteDatabase::SqliteDatabase(QString path)
    : _path(std::move(path))
{
}

SqliteDatabase::~SqliteDatabase()
{
    _worker.post([this] { _connection.reset(); });
}

DatabaseJob<void> SqliteDatabase::openConnection(int busyTimeoutMs, std::function<void(SqliteConnection &)> prepare)
{
    auto [job, runnable] = DatabaseJob<void>::make([this, busyTimeoutMs, prepare = std::move(prepare)] {
        try {
            _connection = SqliteConnection::open(_path, busyTimeoutMs);
            prepare(*_connection);
        } catch (...) {
            _connection.reset();
            _openError = std::current_exception();
            throw;
        }
    });
    _worker.post(std::move(runnable));
    return job;
}

DatabaseJob<void> SqliteDatabase::close()
{
    auto [job, runnable] = DatabaseJob<void>::make([this] {
        _connection.reset();
        _openError = nullptr;
    });
    _worker.post(std::move(runnable));
    return job;
}

SqliteConnection &SqliteDatabase::_connectionOrThrow()
{
    if (_connection) {
        return *_connection;
    }
    if (_openError) {
        std::rethrow_exception(_openError);
    }
    throw StateError(notOpenedMessage());
}

QString SqliteDatabase::notOpenedMessage()
{
    return QStringLiteral("Database not opened. Call open(key) first.");
}
