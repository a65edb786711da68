#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <vector>

class LocalDatabase;
class SqliteDatabase;

// Opens the profile database the way a starting window must: a file locked by another process is
// tried again after 250 ms, 500 ms, 1 s and 2 s; a file that SQLite finds damaged or not a
// database at all is moved aside under a dated name and a new one is made. Every other failure
// (a full disk, no permission, an I/O error, a file from a newer program) is reported and
// nothing is deleted.
class LocalDatabaseOpener
{
public:
    static QCoro::Task<std::shared_ptr<SqliteDatabase>> open(LocalDatabase &database, QString key, QString dataRootDirectory);
    // The same waits for a locked file, but nothing is ever moved aside: for a window that shares
    // the profile's database with the main window, whose data it must not touch.
    static QCoro::Task<std::shared_ptr<SqliteDatabase>> openWaitingWhileLocked(LocalDatabase &database, QString key,
                                                                               QString dataRootDirectory);

    static const std::vector<std::chrono::milliseconds> &lockedRetryDelays();

private:
    static QCoro::Task<std::shared_ptr<SqliteDatabase>> _openRetryingWhileLocked(LocalDatabase &database, QString key,
                                                                                 QString dataRootDirectory);
    // Returns the new path of the damaged file.
    static QString _moveAside(const QString &databasePath);
};
