#pragma once

#include "db/SqliteStatement.h"

#include <utility>

// A cached statement lent out for one use; returning it resets it, so that no half-read
// statement keeps the file locked. While it is out, the cache counts the loan and keeps the
// statement.
class SqliteQuery
{
public:
    SqliteQuery(SqliteStatement &statement, int &loans) : _statement(&statement), _loans(&loans) { ++loans; }
    ~SqliteQuery()
    {
        if (_statement) {
            _statement->reset();
            --*_loans;
        }
    }
    SqliteQuery(SqliteQuery &&other) noexcept : _statement(std::exchange(other._statement, nullptr)), _loans(other._loans) {}
    SqliteQuery(const SqliteQuery &) = delete;
    SqliteQuery &operator=(const SqliteQuery &) = delete;
    SqliteQuery &operator=(SqliteQuery &&) = delete;

    SqliteStatement *operator->() const { return _statement; }
    SqliteStatement &operator*() const { return *_statement; }

private:
    SqliteStatement *_statement;
    int *_loans;
};
