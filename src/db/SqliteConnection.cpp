#include "db/SqliteConnection.h"

#include "db/SqliteException.h"
#include "platform/PrivateFile.h"

#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool isAscii(const char *text, int length)
{
    for (int i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            return false;
        }
    }
    return true;
}

// unicode_like(text, pattern): the text lower-cased by Unicode rules (a null one counting as empty)
// LIKE the pattern, whose % and _ keep their meaning. SQLite's own LOWER folds only the 26 ASCII
// letters, so a stored "ПРИВЕТ" would never match the query "привет". LIKE itself already folds
// those 26, so ASCII text, most of what a search reads, is matched as it is without a lower-cased
// copy of every row.
void unicodeLike(sqlite3_context *context, int, sqlite3_value **arguments)
{
    const auto *pattern = reinterpret_cast<const char *>(sqlite3_value_text(arguments[1]));
    if (!pattern) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(arguments[0]));
    if (!text) {
        sqlite3_result_int(context, sqlite3_strlike(pattern, "", 0) == 0);
        return;
    }
    const int length = sqlite3_value_bytes(arguments[0]);
    if (isAscii(text, length)) {
        sqlite3_result_int(context, sqlite3_strlike(pattern, text, 0) == 0);
        return;
    }
    const QByteArray lowered = QString::fromUtf8(text, length).toLower().toUtf8();
    sqlite3_result_int(context, sqlite3_strlike(pattern, lowered.constData(), 0) == 0);
}

// The file holds plain messages and private keys. It is made here, owner-only whatever the umask,
// before SQLite makes it: SQLite gives the journal files it creates later the mode of the database
// file. A file or journal left open to others by an earlier version is tightened. When the file
// cannot be made (a directory in its place, no permission), SQLite's own open reports why.
void makeOwnerOnly(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        PrivateFile::restrictToOwner(path + QLatin1String(suffix));
    }
}

} // namespace

std::unique_ptr<SqliteConnection> SqliteConnection::open(const QString &path, int busyTimeoutMs)
{
    makeOwnerOnly(path);
    sqlite3 *db = nullptr;
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    std::unique_ptr<SqliteConnection> connection(new SqliteConnection(db));
    if (rc != SQLITE_OK) {
        throw SqliteException::fromConnection(db, rc);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    const int registered = sqlite3_create_function_v2(db, "unicode_like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                                      unicodeLike, nullptr, nullptr, nullptr);
    if (registered != SQLITE_OK) {
        throw SqliteException::fromConnection(db, registered);
    }
    return connection;
}

SqliteConnection::~SqliteConnection()
{
    _statements.clear();
    _recentStatements.clear();
    // close_v2 defers the close until every statement is finalised; all of them are by now.
    sqlite3_close_v2(_db);
}

SqliteQuery SqliteConnection::query(const QByteArray &sql)
{
    if (const auto found = _statements.constFind(sql); found != _statements.cend()) {
        _recentStatements.splice(_recentStatements.begin(), _recentStatements, *found);
    } else {
        _recentStatements.push_front({sql, std::make_unique<SqliteStatement>(_db, sql)});
        _statements.insert(sql, _recentStatements.begin());
        _evictBeyondCapacity();
    }
    CachedStatement &entry = _recentStatements.front();
    return SqliteQuery(*entry.statement, entry.loans);
}

void SqliteConnection::_evictBeyondCapacity()
{
    // The least recently used go first; one still lent out stays until a later turn, and so does the
    // one just added.
    auto candidate = _recentStatements.end();
    const auto newest = _recentStatements.begin();
    while (_recentStatements.size() > std::size_t(statementCacheCapacity) && --candidate != newest) {
        if (candidate->loans == 0) {
            _statements.remove(candidate->sql);
            candidate = _recentStatements.erase(candidate);
        }
    }
}

void SqliteConnection::execute(const QByteArray &sql)
{
    char *error = nullptr;
    const int rc = sqlite3_exec(_db, sql.constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString detail = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(error);
        throw SqliteException(sqlite3_extended_errcode(_db), detail);
    }
}

int SqliteConnection::changes() const
{
    return sqlite3_changes(_db);
}

int SqliteConnection::userVersion()
{
    auto statement = query("PRAGMA user_version");
    statement->step();
    return int(statement->integer("user_version"));
}

void SqliteConnection::setUserVersion(int version)
{
    execute(QByteArray("PRAGMA user_version = ") + QByteArray::number(version));
}

bool SqliteConnection::inTransaction() const
{
    return sqlite3_get_autocommit(_db) == 0;
}

void SqliteConnection::_rollback()
{
    // A failed statement may already have ended the transaction; then there is nothing to undo.
    if (inTransaction()) {
        sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}
