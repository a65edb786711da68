#include "platform/DiskSpaceGuard.h"

#include "platform/FileSystemException.h"

#include <QStorageInfo>

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 systemReserveBytes = qint64(128) << 20;
// Asking the system means reading the mount table: often enough to notice another program filling
// the disk meanwhile, rarely enough to cost nothing beside the writing.
constexpr qint64 checkInterval = qint64(8) << 20;

} // namespace

DiskSpaceGuard::Policy DiskSpaceGuard::Policy::system()
{
    return {[](const QString &path) {
                const QStorageInfo storage(path);
                return storage.isValid() ? storage.bytesAvailable() : qint64(-1);
            },
            systemReserveBytes};
}

DiskSpaceGuard::DiskSpaceGuard(QString folder, Policy policy) : _folder(std::move(folder)), _policy(std::move(policy)) {}

void DiskSpaceGuard::claim(qint64 bytes)
{
    if (bytes <= _unchecked) {
        _unchecked -= bytes;
        return;
    }
    _unchecked = std::min(_roomAfter(bytes), checkInterval);
}

void DiskSpaceGuard::ensureRoomFor(qint64 bytes) const
{
    _roomAfter(bytes);
}

qint64 DiskSpaceGuard::_roomAfter(qint64 bytes) const
{
    const qint64 free = _policy.freeBytes(_folder);
    if (free < 0) {
        // The system cannot tell: the write goes ahead and fails on its own if the disk is full.
        return std::numeric_limits<qint64>::max();
    }
    const qint64 room = free - _policy.reserveBytes;
    if (room < bytes) {
        throw FileSystemException(QStringLiteral("Not enough free disk space: %1 bytes needed, %2 bytes free, %3 of them kept free")
                                      .arg(bytes)
                                      .arg(free)
                                      .arg(_policy.reserveBytes),
                                  _folder);
    }
    return room - bytes;
}
