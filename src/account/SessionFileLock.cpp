#include "account/SessionFileLock.h"

#include "platform/Clock.h"
#include "platform/FileSystemException.h"

#include <QDir>
#include <QLockFile>

QString SessionFileLock::path(const QString &dataRoot)
{
    return QDir(dataRoot).filePath(QStringLiteral("session.lock"));
}

QCoro::Task<std::unique_ptr<SessionFileLock>> SessionFileLock::acquire(QString dataRoot)
{
    const QString file = path(dataRoot);
    if (!QDir().mkpath(dataRoot)) {
        throw FileSystemException(QStringLiteral("Cannot create the data folder for the session lock"), dataRoot);
    }
    auto lock = std::make_unique<QLockFile>(file);
    // A living holder is waited for however long its sign-in takes; only a dead one's lock is
    // taken over (QLockFile checks the holder's process id).
    lock->setStaleLockTime(0);
    while (!lock->tryLock(0)) {
        if (lock->error() != QLockFile::LockFailedError) {
            throw FileSystemException(QStringLiteral("Cannot write the session lock"), file);
        }
        co_await Clock::instance().sleep(pollInterval);
    }
    co_return std::unique_ptr<SessionFileLock>(new SessionFileLock(std::move(lock)));
}

SessionFileLock::SessionFileLock(std::unique_ptr<QLockFile> file) : _file(std::move(file)) {}

SessionFileLock::~SessionFileLock()
{
    _file->unlock();
}
