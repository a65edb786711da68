/*
 * Opens the profile database through LocalDatabase and decides what a failure means. A locked file
 * is retried after growing pauses, while a corrupt one is renamed, the rest of the old state is
 * destroyed and the open is run again on a fresh file. Other errors go straight to the caller. The
 * database's generation ties the steps together: a destroy during a pause ends the retries.
 */
#include "db/LocalDatabaseOpener.h"

#include "db/LocalDatabase.h"
#include "db/SqliteAdapter.h"
#include "db/SqliteDatabase.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "platform/FileSystemException.h"
#include "platform/Log.h"
#include "platform/StateError.h"

#include <QFile>
#include <QFileInfo>

using namespace std::chrono_literals;

const std::vector<std::chrono::milliseconds> &LocalDatabaseOpener::lockedRetryDelays()
{
    static const std::vector<std::chrono::milliseconds> delays{250ms, 500ms, 1000ms, 2000ms};
    return delays;
}

QCoro::Task<std::shared_ptr<SqliteDatabase>> LocalDatabaseOpener::open(LocalDatabase &database, QString key,
                                                                       QString dataRootDirectory)
{
    // C++ allows no co_await inside a catch handler, so the exception is kept here and the
    // recovery runs after the block.
    std::exception_ptr error;
    try {
        co_return co_await _openRetryingWhileLocked(database, key, dataRootDirectory);
    } catch (...) {
        error = std::current_exception();
    }
    if (!SqliteAdapter::isDatabaseCorruptError(error)) {
        std::rethrow_exception(error);
    }
    // Must be read before destroy(), which clears the recorded path.
    const QString path = database.recordedPath().value_or(LocalDatabase::databasePath(dataRootDirectory));
    const QString aside = _moveAside(path);
    qCWarning(logStorage).noquote() << logLine(QStringLiteral("databaseReplaced"),
                                               {{QStringLiteral("movedTo"), aside},
                                                {QStringLiteral("error"), describeException(error)}});
    // Comes after the move, so the damaged file is already out of the way of the deletion; keep
    // spares the copy just set aside. The media cache goes too.
    co_await database.destroy(dataRootDirectory, LocalDatabase::DamagedCopies::keep);
    // This call reads the generation afresh, so the destroy above does not stop it. If it fails as
    // well, the caller gets the error and nothing more is moved.
    co_return co_await _openRetryingWhileLocked(database, key, dataRootDirectory);
}

QCoro::Task<std::shared_ptr<SqliteDatabase>> LocalDatabaseOpener::openWaitingWhileLocked(LocalDatabase &database,
                                                                                         QString key,
                                                                                         QString dataRootDirectory)
{
    return _openRetryingWhileLocked(database, std::move(key), std::move(dataRootDirectory));
}

QCoro::Task<std::shared_ptr<SqliteDatabase>> LocalDatabaseOpener::_openRetryingWhileLocked(LocalDatabase &database,
                                                                                          QString key,
                                                                                          QString dataRootDirectory)
{
    const auto &delays = lockedRetryDelays();
    const quint64 generation = database.generation();
    // Four delays allow five attempts, with 3750 ms of pauses in total; the fifth failure is
    // rethrown.
    for (std::size_t attempt = 0;; ++attempt) {
        std::exception_ptr error;
        try {
            co_return co_await database.open(key, dataRootDirectory);
        } catch (...) {
            error = std::current_exception();
        }
        // A damaged file can look busy by its code's digits; it is never worth waiting for.
        if (attempt >= delays.size() || SqliteAdapter::isDatabaseCorruptError(error)
            || !SqliteAdapter::isDatabaseLockedError(error)) {
            std::rethrow_exception(error);
        }
        qCInfo(logStorage).noquote() << logLine(QStringLiteral("databaseLocked"),
                                                {{QStringLiteral("retryInMs"), qint64(delays[attempt].count())}});
        co_await Clock::instance().sleep(delays[attempt]);
        // Opening again after a destroy would create the deleted file anew, so the loop gives up
        // instead.
        if (database.generation() != generation) {
            throw StateError(LocalDatabase::destroyedWhileOpeningMessage());
        }
    }
}

QString LocalDatabaseOpener::_moveAside(const QString &databasePath)
{
    const QString stamp = Clock::instance().now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = databasePath + QStringLiteral(".corrupt-") + stamp;
    // Two moves within the same second share a stamp: the second gets -2 after it, the next -3.
    for (int n = 2; QFileInfo::exists(aside); ++n) {
        aside = databasePath + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    }
    // The journal files go along under matching names, so that the pair can still be examined.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        // The empty suffix is the database itself. With it, talvo.db-wal becomes
        // talvo.db.corrupt-STAMP-wal, which the clean-up pattern in LocalDatabase also matches.
        QFile file(databasePath + suffix);
        if (file.exists() && !file.rename(aside + suffix)) {
            throw FileSystemException(QStringLiteral("Cannot move the damaged database aside: ") + file.errorString(),
                                      file.fileName());
        }
    }
    return aside;
}
