/*
 * Keeps one avatar image per profile, together with a small JSON file that names the image and its
 * owner. The mutating operations first await initialize, which loads that file into _ownerUin and
 * _path; later reads are answered from these two members alone. Changes go through _setState in
 * memory and _writeState on disk, and an old image is deleted only after the state file has
 * stopped naming it. The members have no lock, so the calls belong on one thread.
 */
#include "media/LocalAvatarStore.h"

#include "platform/AsyncTask.h"
#include "platform/FileSystemException.h"
#include "platform/FormatException.h"
#include "platform/Log.h"
#include "platform/PrivateFile.h"
#include "platform/RegularFile.h"
#include "settings/JsonSettingsFile.h"
#include "settings/StoragePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <exception>

namespace {

const QString stateFileName = QStringLiteral("local-avatar-state.json");
const QString imageBaseName = QStringLiteral("self-avatar");

// A missing, null or empty entry is no value; any other non-text is a malformed file.
std::optional<QString> optionalText(const QJsonObject &json, QStringView key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isString()) {
        throw FormatException(QStringLiteral("Avatar state entry is not a text: ") + key.toString());
    }
    const QString text = value.toString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QJsonValue textOrNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// The extensions an image keeps; any other becomes the first.
constexpr std::array keptExtensions{".jpg", ".jpeg", ".png", ".webp"};

// Chooses by the name alone: "Photo.JPEG" gives ".jpeg", while "pic.gif" and a name without a
// suffix give ".jpg". The content is neither examined nor converted.
QString imageExtension(const QString &sourcePath)
{
    const QString extension = QLatin1Char('.') + QFileInfo(sourcePath).suffix().toLower();
    for (const char *kept : keptExtensions) {
        if (extension == QLatin1String(kept)) {
            return extension;
        }
    }
    return QLatin1String(keptExtensions.front());
}

// Whether the path names one of the image files this store writes in the data root. The state file
// can be edited by anything that writes the profile; a path it names is never trusted beyond this.
bool isOwnImage(const QString &path, const QString &root)
{
    // A relative path would depend on the working directory of the process, so it is refused
    // before anything is resolved.
    if (!QDir::isAbsolutePath(path)) {
        return false;
    }
    // Cleaning resolves ".." first, so the name and folder tested below are those the path finally
    // leads to.
    const QFileInfo image(QDir::cleanPath(path));
    const bool ownName = std::any_of(keptExtensions.begin(), keptExtensions.end(), [&](const char *extension) {
        return image.fileName() == imageBaseName + QLatin1String(extension);
    });
    // The same folder however it is spelt (a link to the profile, say).
    const QString folder = QFileInfo(image.absolutePath()).canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist; without the emptiness test two
    // missing folders would count as the same. The image itself need not exist, which lets
    // _loadFrom tell a vanished avatar from a foreign path.
    return ownName && !folder.isEmpty() && folder == QFileInfo(root).canonicalFilePath();
}

void removeOwnImage(const std::optional<QString> &path, const QString &root)
{
    if (!path || !isOwnImage(*path, root)) {
        return;
    }
    QFile file(*path);
    // An image that is already gone is no error; only a file that exists and cannot be removed
    // throws.
    if (file.exists() && !file.remove()) {
        throw FileSystemException(QStringLiteral("Cannot delete file: ") + file.errorString(), *path);
    }
}

} // namespace

LocalAvatarStore &LocalAvatarStore::instance()
{
    static LocalAvatarStore store;
    return store;
}

QCoro::Task<> LocalAvatarStore::initialize()
{
    if (_initialized) {
        co_return;
    }
    QString root;
    try {
        root = co_await StoragePaths::appDataRootDirectory();
    } catch (const std::exception &) {
        qCWarning(logStorage).noquote() << logLine(
            QStringLiteral("avatarStateLoadFailed"),
            {{QStringLiteral("error"), describeException(std::current_exception())}});
    }
    // Another caller may have finished the load while the directory was resolved.
    if (_initialized) {
        co_return;
    }
    // Set even when the directory could not be resolved, so a failed load is not tried again and
    // the store simply starts without an avatar. Nothing suspends between here and the end of
    // _loadFrom, so no other coroutine on this thread sees the flag set with the state still
    // unread.
    _initialized = true;
    if (!root.isEmpty()) {
        _loadFrom(root);
    }
}

void LocalAvatarStore::_loadFrom(const QString &root)
{
    const QString statePath = QDir(root).filePath(stateFileName);
    try {
        const auto json = JsonSettingsFile::read(statePath);
        if (!json) {
            // The reader gives no object both for a missing file and for unusable content. Only
            // the first is the normal state of a new profile; the second goes to the log through
            // the catch below.
            if (QFileInfo::exists(statePath)) {
                throw FormatException(QStringLiteral("Avatar state is not a JSON object"));
            }
            _setState(std::nullopt, std::nullopt);
            return;
        }
        const auto ownerUin = optionalText(*json, u"owner_uin");
        const auto path = optionalText(*json, u"self_avatar_path");
        // An owner without a path, or a path without an owner, is of no use, so both are dropped
        // together.
        if (!ownerUin || !path) {
            _setState(std::nullopt, std::nullopt);
            return;
        }
        if (!isOwnImage(*path, root)) {
            throw FormatException(QStringLiteral("Avatar state names a file that is not the avatar image: ") + *path);
        }
        if (QFileInfo(*path).isFile()) {
            _setState(ownerUin, path);
            return;
        }
        // The image is gone: forget it in the file too, so the next start does not look again.
        _setState(std::nullopt, std::nullopt);
        _writeState(root);
    } catch (const std::exception &) {
        qCWarning(logStorage).noquote() << logLine(
            QStringLiteral("avatarStateLoadFailed"),
            {{QStringLiteral("error"), describeException(std::current_exception())}});
        // The state file stays as it is after a failure; only the memory is reset. This also
        // covers a failed write after the image was found missing.
        _setState(std::nullopt, std::nullopt);
    }
}

QCoro::Task<> LocalAvatarStore::setSelfAvatarFromFile(QString sourcePath, QString ownerUin)
{
    co_await initialize();
    const QString root = co_await StoragePaths::appDataRootDirectory();
    const QString target = QDir(root).filePath(imageBaseName + imageExtension(sourcePath));
    // Taken before _setState overwrites it, as the old path is needed for the cleanup at the end.
    const std::optional<QString> previous = _path.value();

    // The source is read completely before the target is written, so choosing the current avatar
    // file as the source works too. If either step throws, the recorded state is still the earlier
    // one.
    PrivateFile::write(target, RegularFile::read(sourcePath));

    _setState(ownerUin, target);
    _writeState(root);
    // Going from "self-avatar.png" to a .jpg leaves the old file behind under its own name, so it
    // is deleted. With an unchanged extension the target has just overwritten it, and deleting
    // would lose the new image.
    if (previous != target) {
        removeOwnImage(previous, root);
    }
}

QCoro::Task<> LocalAvatarStore::clearSelfAvatar(bool force, std::optional<QString> ownerUin)
{
    co_await initialize();
    // With owner "100", an unforced call for "200" or for no owner at all changes nothing. An
    // avatar without a recorded owner passes.
    if (!force && _ownerUin && _ownerUin != ownerUin) {
        co_return;
    }
    const std::optional<QString> previous = _path.value();
    // Cleared before the next suspension, so readers stop getting the path at once. The file is
    // written before the image is deleted, so a failed deletion leaves a stray image and not a
    // record of a missing one.
    _setState(std::nullopt, std::nullopt);
    const QString root = co_await StoragePaths::appDataRootDirectory();
    _writeState(root);
    removeOwnImage(previous, root);
}

QCoro::Task<> LocalAvatarStore::ensureOwner(QString uin)
{
    co_await initialize();
    if (_ownerUin && *_ownerUin != uin) {
        co_await clearSelfAvatar(true);
    }
}

std::optional<QString> LocalAvatarStore::selfAvatarPathForUin(const QString &uin) const
{
    // An empty uin matches nobody, even if an avatar was recorded under an empty owner.
    if (uin.isEmpty() || _ownerUin != uin) {
        return std::nullopt;
    }
    return _path.value();
}

bool LocalAvatarStore::hasSelfAvatarForUin(const QString &uin) const
{
    return selfAvatarPathForUin(uin).has_value();
}

// Files on disk stay, and the next initialize reads them again.
void LocalAvatarStore::resetForTesting()
{
    _initialized = false;
    _setState(std::nullopt, std::nullopt);
}

void LocalAvatarStore::_setState(std::optional<QString> ownerUin, std::optional<QString> path)
{
    // The owner is set before the path, so code that reacts to the path change and asks
    // selfAvatarPathForUin already meets the new owner.
    _ownerUin = std::move(ownerUin);
    if (_path.value() != path) {
        _path.setValue(std::move(path));
    }
}

// Both keys are written even without a value, as null, which optionalText reads back as none.
void LocalAvatarStore::_writeState(const QString &root) const
{
    const OrderedJsonObject json = OrderedJsonObject()
                                       .insert(u"owner_uin", textOrNull(_ownerUin))
                                       .insert(u"self_avatar_path", textOrNull(_path.value()));
    JsonSettingsFile::write(QDir(root).filePath(stateFileName), json);
}
