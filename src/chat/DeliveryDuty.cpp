#include "chat/DeliveryDuty.h"

#include <QDir>
#include <QHash>
#include <QLockFile>

#include <utility>

namespace {

// The locks this process holds, by path: a second chat service of one profile in this process (the
// next login while the last one is still being disposed) shares the holding instead of finding the
// lock taken.
QHash<QString, std::weak_ptr<QLockFile>> &heldLocks()
{
    static QHash<QString, std::weak_ptr<QLockFile>> held;
    return held;
}

// The lock, or none with whether another living process holds it.
std::pair<std::shared_ptr<QLockFile>, bool> tryLock(const QString &path)
{
    if (std::shared_ptr<QLockFile> held = heldLocks().value(path).lock()) {
        return {std::move(held), false};
    }
    auto file = std::make_unique<QLockFile>(path);
    // Only a dead holder's lock is taken over (QLockFile checks the holder's process id).
    file->setStaleLockTime(0);
    if (!file->tryLock(0)) {
        return {nullptr, file->error() == QLockFile::LockFailedError};
    }
    std::shared_ptr<QLockFile> lock(file.release(), [](QLockFile *released) {
        released->unlock();
        delete released;
    });
    heldLocks().insert(path, lock);
    return {std::move(lock), false};
}

} // namespace

DeliveryDuty::DeliveryDuty(Role role, ProfileRoots roots) : _role(role), _roots(std::move(roots)) {}

DeliveryDuty::~DeliveryDuty() = default;

QString DeliveryDuty::lockPath(const QString &dataRoot)
{
    return QDir(dataRoot).filePath(QStringLiteral("delivery.lock"));
}

QCoro::Task<bool> DeliveryDuty::holds()
{
    if (_role == Role::viewer) {
        co_return false;
    }
    if (_lock) {
        co_return true;
    }
    QString dataRoot;
    try {
        dataRoot = co_await _roots.dataRootDirectory();
    } catch (...) {
        // Without its folder the profile has no second process to share with.
        co_return true;
    }
    if (_lock) {
        co_return true;
    }
    auto [lock, heldByOther] = tryLock(lockPath(dataRoot));
    _lock = std::move(lock);
    // A lock that cannot be written leaves the main window delivering as the only process would.
    co_return !heldByOther;
}
