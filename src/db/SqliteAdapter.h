#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <memory>

class SqliteConnection;
class SqliteDatabase;

// How the profile database file is opened, upgraded and deleted.
namespace SqliteAdapter {

using CreateCallback = std::function<void(SqliteConnection &, int version)>;
using UpgradeCallback = std::function<void(SqliteConnection &, int oldVersion, int newVersion)>;
using OpenCallback = std::function<void(SqliteConnection &)>;

struct OpenOptions
{
    int version = 0;
    CreateCallback onCreate;
    UpgradeCallback onUpgrade;
    // Runs after the file is at the wanted version, before any other job; may be empty.
    OpenCallback onOpen;
    // How long a statement waits for another connection's lock before failing as busy.
    int busyTimeoutMs = 5000;
};

// Starts opening the file on a new worker and returns its database at once; the open is the
// worker's first job, so awaiting any job on the database tells whether it succeeded (every job
// fails with the open's error if it failed). The file's user_version decides: equal to the wanted
// version, nothing happens; 0, `onCreate`; lower, `onUpgrade`; both followed by stamping the new
// version, all in one exclusive transaction. A newer version is refused
// (DatabaseVersionException) and the file left as it was.
std::shared_ptr<SqliteDatabase> openAppDatabase(const QString &path, OpenOptions options);

// Deletes the database file together with its journal files. The database must be closed.
void deleteAppDatabase(const QString &path);

// Whether the error means that another connection holds the file locked.
bool isDatabaseLockedError(std::exception_ptr error);

// Whether SQLite found the file damaged or not a database at all; only then is replacing it
// any use.
bool isDatabaseCorruptError(std::exception_ptr error);

} // namespace SqliteAdapter
