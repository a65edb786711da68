#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class SqliteDatabase;

// The owner of a profile's database file, talvo.db in the profile's application data root.
// The app-wide one is instance(); tests and a second window build their own.
class LocalDatabase
{
public:
    static constexpr int defaultBusyTimeoutMs = 5000;

    explicit LocalDatabase(int busyTimeoutMs = defaultBusyTimeoutMs);
    ~LocalDatabase();
    LocalDatabase(const LocalDatabase &) = delete;
    LocalDatabase &operator=(const LocalDatabase &) = delete;

    static LocalDatabase &instance();

    // Opens dataRootDirectory/talvo.db (creating the directory, owner-only, when missing) at the current
    // schema version. The key is accepted for the saved login's sake and not used: the file is
    // plain SQLite. When already open, returns the open database at once. A destroy while the
    // open is under way makes it fail with the state error of destroyedWhileOpeningMessage().
    QCoro::Task<std::shared_ptr<SqliteDatabase>> open(QString key, QString dataRootDirectory);

    // The open database; a state error when not open.
    std::shared_ptr<SqliteDatabase> db() const;
    bool isOpen() const { return _db != nullptr; }

    // Closes after the operations already under way; the recorded path stays.
    QCoro::Task<> close();

    // What a destroy does with damaged copies an earlier repair moved aside (they hold the
    // account's messages): a repair keeps them, the end of an account does not.
    enum class DamagedCopies { remove, keep };

    // Closes, then deletes the database file (the recorded one, else the one in the data root)
    // and the data root's media cache directory. An open under way is waited for and closed
    // again first, so nothing opens a file that is being deleted.
    QCoro::Task<> destroy(QString dataRootDirectory, DamagedCopies damaged = DamagedCopies::remove);

    // Grows with every destroy: an open begun before it (with its retries) must give up.
    quint64 generation() const { return _generation; }
    static QString destroyedWhileOpeningMessage();

    // The path recorded by the last open, before the file was opened.
    std::optional<QString> recordedPath() const { return _recordedPath; }

    static QString databasePath(const QString &dataRootDirectory);
    static QString mediaCacheDirectory(const QString &dataRootDirectory);

    // A new database key: 32 random bytes as 64 lower-case hexadecimal digits.
    static QString generateKey();

private:
    static void _removeDamagedCopies(const QString &databasePath);

    int _busyTimeoutMs;
    std::shared_ptr<SqliteDatabase> _db;
    std::shared_ptr<SqliteDatabase> _opening;
    std::optional<QString> _recordedPath;
    quint64 _generation = 0;
};
