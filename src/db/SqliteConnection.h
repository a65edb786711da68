#pragma once

#include "db/SqliteQuery.h"
#include "db/SqliteStatement.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <exception>
#include <list>
#include <memory>

struct sqlite3;

// One SQLite connection with its cache of prepared statements. Used only on the database worker.
class SqliteConnection
{
public:
    // How many prepared statements stay cached. Far more than the fixed statements of the stores;
    // searches and row-map writes make new shapes all the time, and the ones used least recently go.
    static constexpr int statementCacheCapacity = 128;

    // Opens (or creates) the file, read-write; the file and its journal files are owner-only (0600).
    // Extended result codes are on, a busy handler waits up to `busyTimeoutMs` for another
    // connection's lock, and `unicode_like` is registered.
    static std::unique_ptr<SqliteConnection> open(const QString &path, int busyTimeoutMs);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    // The statement for this SQL text, prepared once and reused while it stays cached.
    SqliteQuery query(const QByteArray &sql);
    // Runs one or more statements that take no parameters.
    void execute(const QByteArray &sql);

    int changes() const;
    int userVersion();
    void setUserVersion(int version);
    bool inTransaction() const;

    // Runs `work` in a write transaction (BEGIN IMMEDIATE ... COMMIT) and rolls back when it
    // throws. Inside a running transaction it simply joins it.
    template<typename Work>
    auto transaction(Work &&work) -> decltype(work())
    {
        return _transaction("BEGIN IMMEDIATE", std::forward<Work>(work));
    }
    // The same with an exclusive lock: no other connection reads while it runs.
    template<typename Work>
    auto exclusiveTransaction(Work &&work) -> decltype(work())
    {
        return _transaction("BEGIN EXCLUSIVE", std::forward<Work>(work));
    }

    sqlite3 *handle() const { return _db; }

private:
    explicit SqliteConnection(sqlite3 *db) : _db(db) {}

    template<typename Work>
    auto _transaction(const char *begin, Work &&work) -> decltype(work())
    {
        if (inTransaction()) {
            return work();
        }
        execute(begin);
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                execute("COMMIT");
            } else {
                auto result = work();
                execute("COMMIT");
                return result;
            }
        } catch (...) {
            _rollback();
            throw;
        }
    }
    void _rollback();

    struct CachedStatement
    {
        QByteArray sql;
        std::unique_ptr<SqliteStatement> statement;
        // Uses under way: a statement lent out is never evicted.
        int loans = 0;
    };
    void _evictBeyondCapacity();

    sqlite3 *_db;
    // Most recently used first; the hash finds an entry in the list by its SQL text.
    std::list<CachedStatement> _recentStatements;
    QHash<QByteArray, std::list<CachedStatement>::iterator> _statements;
};
