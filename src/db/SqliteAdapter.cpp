#include "db/SqliteAdapter.h"

#include "db/DatabaseVersionException.h"
#include "db/SqliteDatabase.h"
#include "db/SqliteException.h"
#include "platform/AsyncTask.h"
#include "platform/FileSystemException.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

void prepareFile(SqliteConnection &db, const SqliteAdapter::OpenOptions &options)
{
    const int found = db.userVersion();
    if (found > options.version) {
        throw DatabaseVersionException(found, options.version);
    }
    if (found != options.version) {
        db.exclusiveTransaction([&] {
            // Another process may have prepared the file while this one waited for the lock.
            const int version = db.userVersion();
            if (version > options.version) {
                throw DatabaseVersionException(version, options.version);
            }
            if (version == options.version) {
                return;
            }
            if (version == 0) {
                options.onCreate(db, options.version);
            } else {
                options.onUpgrade(db, version, options.version);
            }
            db.setUserVersion(options.version);
        });
    }
    // Write-ahead logging lets the viewer window's process read while this one writes, and
    // commits without waiting for the disk.
    db.execute("PRAGMA journal_mode = WAL");
    db.execute("PRAGMA synchronous = NORMAL");
    if (options.onOpen) {
        options.onOpen(db);
    }
}

} // namespace

std::shared_ptr<SqliteDatabase> SqliteAdapter::openAppDatabase(const QString &path, OpenOptions options)
{
    auto database = std::make_shared<SqliteDatabase>(path);
    const int busyTimeoutMs = options.busyTimeoutMs;
    auto opened = database->openConnection(busyTimeoutMs, [options = std::move(options)](SqliteConnection &db) {
        prepareFile(db, options);
    });
    // The outcome is read through the database's later jobs.
    Q_UNUSED(opened);
    return database;
}

void SqliteAdapter::deleteAppDatabase(const QString &path)
{
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        QFile file(path + suffix);
        if (file.exists() && !file.remove()) {
            throw FileSystemException(QStringLiteral("Cannot delete the database file: ") + file.errorString(),
                                      file.fileName());
        }
    }
}

bool SqliteAdapter::isDatabaseLockedError(std::exception_ptr error)
{
    const QString text = describeException(error).toLower();
    for (const char *marker : {"database is locked", "database_locked", "sqlite_busy", "code 5", "error 5"}) {
        if (text.contains(QLatin1String(marker))) {
            return true;
        }
    }
    return false;
}

bool SqliteAdapter::isDatabaseCorruptError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SqliteException &e) {
        return e.primaryCode() == SQLITE_CORRUPT || e.primaryCode() == SQLITE_NOTADB;
    } catch (...) {
        return false;
    }
}
