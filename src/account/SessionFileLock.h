#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>

class QLockFile;

// One sign-in with the saved login at a time across the processes of one profile (the main window
// and its viewer windows): a refresh spends the refresh token it starts from, so a second process
// starting from the same token would have the server end the session. "session.lock" in the
// profile's data root, held until destroyed; a lock whose holder died is taken over.
class SessionFileLock
{
public:
    static constexpr std::chrono::milliseconds pollInterval{100};

    // Completes once this holder has the lock, asking again every pollInterval (Clock) while
    // another holder lives. Throws FileSystemException when the lock file cannot be written.
    static QCoro::Task<std::unique_ptr<SessionFileLock>> acquire(QString dataRoot);
    static QString path(const QString &dataRoot);

    ~SessionFileLock();
    SessionFileLock(const SessionFileLock &) = delete;
    SessionFileLock &operator=(const SessionFileLock &) = delete;

private:
    explicit SessionFileLock(std::unique_ptr<QLockFile> file);

    std::unique_ptr<QLockFile> _file;
};
