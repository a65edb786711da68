#pragma once

#include "db/SqliteStatement.h"

#include <utility>

// A cached statement lent out for one use; returning it resets it, so that no half-read
// statement keeps the file locked.
class SqliteQuery
{
public:
    explicit SqliteQuery(SqliteStatement &statement) : _statement(&statement) {}
    ~SqliteQuery()
    {
        if (_statement) {
            _statement->reset();
        }
    }
    SqliteQuery(SqliteQuery &&other) noexcept : _statement(std::exchange(other._statement, nullptr)) {}
    SqliteQuery(const SqliteQuery &) = delete;
    SqliteQuery &operator=(const SqliteQuery &) = delete;
    SqliteQuery &operator=(SqliteQuery &&) = delete;

    SqliteStatement *operator->() const { return _statement; }
    SqliteStatement &operator*() const { return *_statement; }

private:
    SqliteStatement *_statement;
};
