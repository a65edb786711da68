#include "db/LocalDatabase.h"

#include "db/DatabaseKey.h"

#include "db/DatabaseSchema.h"
#include "db/ExpiredRows.h"
#include "db/SqliteAdapter.h"
#include "db/SqliteDatabase.h"
#include "platform/Clock.h"
#include "platform/FileSystemException.h"
#include "platform/PrivateFile.h"
#include "platform/StateError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>


LocalDatabase::LocalDatabase(int busyTimeoutMs)
    : _busyTimeoutMs(busyTimeoutMs)
{
}

LocalDatabase::~LocalDatabase() = default;

LocalDatabase &LocalDatabase::instance()
{
    static LocalDatabase database;
    return database;
}

QString LocalDatabase::databasePath(const QString &dataRootDirectory)
{
    return QDir(dataRootDirectory).filePath(QStringLiteral("talvo.db"));
}

QString LocalDatabase::mediaCacheDirectory(const QString &dataRootDirectory)
{
    return QDir(dataRootDirectory).filePath(QStringLiteral("media-cache"));
}

QCoro::Task<std::shared_ptr<SqliteDatabase>> LocalDatabase::open(QString key, QString dataRootDirectory)
{
    Q_UNUSED(key);
    const quint64 generation = _generation;
    if (_db) {
        // A copy: QCoro moves from a non-const lvalue handed to co_return, which would close this one.
        auto held = _db;
        co_return held;
    }
    if (!_opening) {
        // The database holds plain messages and private keys: only this user may enter its directory.
        PrivateFile::ensureDirectory(dataRootDirectory);
        const QString path = databasePath(dataRootDirectory);
        // Recorded first, so that destroy finds the file even when this open fails.
        _recordedPath = path;
        SqliteAdapter::OpenOptions options;
        options.version = DatabaseSchema::currentVersion;
        options.onCreate = &DatabaseSchema::onCreate;
        options.onUpgrade = &DatabaseSchema::onUpgrade;
        options.onOpen = [nowMs = Clock::instance().nowMs()](SqliteConnection &db) {
            // Housekeeping only: its failure must not fail the open, which would have the profile's
            // database replaced. The next write of each kind purges again.
            try {
                ExpiredRows::purge(db, nowMs);
            } catch (const std::exception &) {}
        };
        options.busyTimeoutMs = _busyTimeoutMs;
        _opening = SqliteAdapter::openAppDatabase(path, std::move(options));
    }
    // An open already under way is shared: its job runs first on the worker, this one after it.
    const auto pending = _opening;
    std::exception_ptr error;
    try {
        auto job = pending->run([](SqliteConnection &) {});
        co_await job;
    } catch (...) {
        error = std::current_exception();
    }
    if (_generation != generation) {
        throw StateError(destroyedWhileOpeningMessage());
    }
    if (_opening == pending) {
        _opening.reset();
        if (!error) {
            _db = pending;
        }
    }
    if (error) {
        std::rethrow_exception(error);
    }
    co_return pending;
}

std::shared_ptr<SqliteDatabase> LocalDatabase::db() const
{
    if (!_db) {
        throw StateError(SqliteDatabase::notOpenedMessage());
    }
    return _db;
}

QCoro::Task<> LocalDatabase::close()
{
    const auto database = std::move(_db);
    _db.reset();
    if (database) {
        co_await database->close();
    }
}

QCoro::Task<> LocalDatabase::destroy(QString dataRootDirectory, DamagedCopies damaged)
{
    ++_generation;
    const auto opening = std::exchange(_opening, nullptr);
    co_await close();
    if (opening) {
        // Queued behind the open's own job: the open finishes (or fails) first, then is undone.
        auto closed = opening->close();
        co_await closed;
    }
    const QString path = _recordedPath.value_or(databasePath(dataRootDirectory));
    SqliteAdapter::deleteAppDatabase(path);
    _recordedPath.reset();
    if (damaged == DamagedCopies::remove) {
        _removeDamagedCopies(path);
    }
    const QString mediaCache = mediaCacheDirectory(dataRootDirectory);
    if (QFileInfo::exists(mediaCache) && !QDir(mediaCache).removeRecursively()) {
        throw FileSystemException(QStringLiteral("Cannot delete the media cache"), mediaCache);
    }
}

void LocalDatabase::_removeDamagedCopies(const QString &databasePath)
{
    const QFileInfo database(databasePath);
    const QDir folder = database.absoluteDir();
    const QString asidePattern = database.fileName() + QStringLiteral(".corrupt-*");
    for (const QFileInfo &aside : folder.entryInfoList({asidePattern}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (!QFile::remove(aside.absoluteFilePath())) {
            throw FileSystemException(QStringLiteral("Cannot delete a damaged copy of the database"),
                                      aside.absoluteFilePath());
        }
    }
}

QString LocalDatabase::destroyedWhileOpeningMessage()
{
    return QStringLiteral("The database was deleted while it was being opened.");
}

QString LocalDatabase::generateKey()
{
    return generateDatabaseKey();
}
