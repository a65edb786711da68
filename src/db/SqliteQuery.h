#pragma once

#include "db/SqliteStatement.h"

#include <memory>
#include <utility>

// A cached statement lent out for one use; returning it resets it, so that no half-read
// statement keeps the file locked. The loan keeps the statement alive even when the cache lets
// go of it meanwhile.
class SqliteQuery
{
public:
    explicit SqliteQuery(std::shared_ptr<SqliteStatement> statement) : _statement(std::move(statement)) {}
    ~SqliteQuery()
    {
        if (_statement) {
            _statement->reset();
        }
    }
    SqliteQuery(SqliteQuery &&other) noexcept = default;
    SqliteQuery(const SqliteQuery &) = delete;
    SqliteQuery &operator=(const SqliteQuery &) = delete;
    SqliteQuery &operator=(SqliteQuery &&) = delete;

    SqliteStatement *operator->() const { return _statement.get(); }
    SqliteStatement &operator*() const { return *_statement; }

private:
    std::shared_ptr<SqliteStatement> _statement;
};
