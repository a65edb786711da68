#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement: positional binding, stepping, and reading the current row's columns
// by name. Readers are strict: a required column that is NULL or of another type fails the read.
class SqliteStatement
{
public:
    SqliteStatement(sqlite3 *db, const QByteArray &sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // Ends the current use: the statement releases its locks and forgets its bindings.
    void reset();

    // Binds the arguments to ?1, ?2, ... in order.
    template<typename... Args>
    SqliteStatement &bind(const Args &...args)
    {
        int index = 1;
        (bindAt(index++, args), ...);
        return *this;
    }

    void bindAt(int index, std::nullptr_t);
    void bindAt(int index, bool value);
    void bindAt(int index, int value);
    void bindAt(int index, qint64 value);
    void bindAt(int index, double value);
    void bindAt(int index, const QString &value);
    void bindAt(int index, const char *utf8Text);
    void bindAt(int index, const QByteArray &blob);
    // Null, booleans, integers, floating point, text and byte arrays; anything else is refused.
    void bindAt(int index, const QVariant &value);
    template<typename T>
    void bindAt(int index, const std::optional<T> &value)
    {
        if (value) {
            bindAt(index, *value);
        } else {
            bindAt(index, nullptr);
        }
    }

    // Advances to the next row; false when there is none.
    bool step();
    // Runs a statement that returns no rows (or whose rows are not wanted).
    void execute();

    qint64 integer(const char *name) const;
    std::optional<qint64> optionalInteger(const char *name) const;
    // A missing value reads as `fallback`; a value of another type still fails.
    qint64 integerOr(const char *name, qint64 fallback) const;
    // A stored boolean: exactly 1 is true, anything else false, NULL reads as `whenNull`.
    bool flag(const char *name, bool whenNull = false) const;
    QString text(const char *name) const;
    std::optional<QString> optionalText(const char *name) const;
    std::optional<QByteArray> optionalBlob(const char *name) const;
    QByteArray blob(const char *name) const;
    // Whether the column holds a blob (of any length), for rows written before a column existed.
    bool holdsBlob(const char *name) const;
private:
    int _column(const char *name) const;
    int _typeAt(int column) const;
    [[noreturn]] void _wrongType(int column, const char *expected) const;

    sqlite3 *_db;
    sqlite3_stmt *_statement = nullptr;
    QHash<QByteArray, int> _columns;
    // Each column's name, by index.
    std::vector<QByteArray> _names;
    // Names as callers passed them, by address, each with its column, in the order first asked
    // for; an address is trusted only while its text still equals that column's name.
    mutable std::vector<std::pair<const char *, int>> _asked;
    mutable std::size_t _nextAsked = 0;
    // Bound texts and blobs stay alive here until the next reset, so SQLite need not copy them.
    std::vector<QByteArray> _boundBytes;
};
