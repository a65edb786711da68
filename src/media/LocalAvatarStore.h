#pragma once

#include "platform/ValueNotifier.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// The signed-in user's own avatar image in the profile's data root, and the account it belongs to, so
// that an avatar left behind by another account of the same profile is never shown. The state file
// is not trusted: a recorded path other than the store's own image in the data root counts as no
// avatar, and nothing else is ever deleted.
class LocalAvatarStore
{
public:
    static LocalAvatarStore &instance();

    LocalAvatarStore(const LocalAvatarStore &) = delete;
    LocalAvatarStore &operator=(const LocalAvatarStore &) = delete;

    // The path of the own avatar image, or none; notifies only when the path changes.
    ValueNotifier<std::optional<QString>> &notifier() { return _path; }

    // Reads the state file once; every caller completes after that one load.
    QCoro::Task<> initialize();

    // Copies the image into the profile as the owner's avatar, replacing an earlier one.
    // Throws FileSystemException; nothing is recorded when the image cannot be read or stored, or
    // the source is not a regular file.
    QCoro::Task<> setSelfAvatarFromFile(QString sourcePath, QString ownerUin);

    // Forgets and deletes the avatar; unless forced, only when it belongs to `ownerUin` or to nobody.
    QCoro::Task<> clearSelfAvatar(bool force = false, std::optional<QString> ownerUin = std::nullopt);

    // Removes an avatar that belongs to another account.
    QCoro::Task<> ensureOwner(QString uin);

    std::optional<QString> selfAvatarPathForUin(const QString &uin) const;
    bool hasSelfAvatarForUin(const QString &uin) const;

    // Tests only: forget everything in memory, as when the process starts.
    void resetForTesting();

private:
    LocalAvatarStore() = default;

    void _loadFrom(const QString &root);
    void _setState(std::optional<QString> ownerUin, std::optional<QString> path);
    void _writeState(const QString &root) const;

    ValueNotifier<std::optional<QString>> _path;
    std::optional<QString> _ownerUin;
    bool _initialized = false;
};
