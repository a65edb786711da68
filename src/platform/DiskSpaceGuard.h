#pragma once

#include <QString>

#include <functional>

// Keeps a long write (a downloaded or unpacked speech model) from filling the disk, so that the
// database and the settings can still be saved afterwards: a write that would leave less than the
// reserve free fails before it starts. One guard per write on one thread.
class DiskSpaceGuard
{
public:
    // The bytes this user may still write on the disk that holds the path; negative when unknown.
    using FreeBytes = std::function<qint64(const QString &path)>;

    // Where a guard's answers come from and what it keeps free.
    struct Policy
    {
        FreeBytes freeBytes;
        qint64 reserveBytes = 0;

        // The system's free space (QStorageInfo), keeping 128 MiB free.
        static Policy system();
    };

    // Guards writes below the folder, which must exist.
    DiskSpaceGuard(QString folder, Policy policy);

    // Throws FileSystemException, naming the folder, when the disk cannot take `bytes` more and keep
    // the reserve. Call it before each chunk: the disk is asked again only after several megabytes.
    void claim(qint64 bytes);

    // As claim, but asks the disk now and claims nothing: for a size announced before the writing.
    void ensureRoomFor(qint64 bytes) const;

private:
    // The bytes that may be written beyond `bytes` now; throws when there is no room for `bytes`.
    qint64 _roomAfter(qint64 bytes) const;

    QString _folder;
    Policy _policy;
    qint64 _unchecked = 0; // what may still be written before the disk is asked again
};
