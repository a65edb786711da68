/*
 * Moves recovery kits between memory and files. Exported kits go into one folder under the
 * temporary root, and removal deletes that folder whole, so a file put there by other means goes
 * too. Import asks the picker set beforehand for a path, reads the file up to a size limit and
 * leaves the judging of its content to RecoveryKit::parse.
 */
#include "account/RecoveryKitService.h"

#include "platform/FileSystemException.h"
#include "platform/FormatException.h"
#include "platform/PrivateFile.h"
#include "platform/StateError.h"
#include "platform/TextFile.h"
#include "settings/StoragePaths.h"

#include <QDir>

namespace {

const QString kitDirectoryName = QStringLiteral("recovery-kit");
const QString kitFilePrefix = QStringLiteral("talvo-recovery-kit-");

} // namespace

RecoveryKitService &RecoveryKitService::instance()
{
    static RecoveryKitService service;
    return service;
}

void RecoveryKitService::setFilePicker(FilePicker picker)
{
    _filePicker = std::move(picker);
}

QCoro::Task<QString> RecoveryKitService::writeShareFile(RecoveryKit kit)
{
    const QString directory = QDir(co_await StoragePaths::appTempRootDirectory()).filePath(kitDirectoryName);
    PrivateFile::ensureDirectory(directory);
    // The UIN is made into a path segment first because a kit's UIN is free text, which could
    // otherwise contain separators.
    const QString path = QDir(directory).filePath(kitFilePrefix + StoragePaths::safeStoragePathSegment(kit.uin)
                                                  + QStringLiteral(".json"));
    PrivateFile::write(path, kit.toJsonString());
    co_return path;
}

QCoro::Task<> RecoveryKitService::removeShareFiles()
{
    QDir directory(QDir(co_await StoragePaths::appTempRootDirectory()).filePath(kitDirectoryName));
    // A folder that does not exist counts as success, so removal can be repeated or run before
    // anything was shared.
    if (directory.exists() && !directory.removeRecursively()) {
        throw FileSystemException(QStringLiteral("Could not delete the recovery kit files"), directory.path());
    }
}

QCoro::Task<std::optional<RecoveryKit>> RecoveryKitService::pickRecoveryKit()
{
    // A copy: the picker stays alive while it runs even if another one is set meanwhile.
    const FilePicker picker = _filePicker;
    if (!picker) {
        throw StateError(QStringLiteral("No file picker is available."));
    }
    QStringList extensions;
    extensions << QStringLiteral("json") << QStringLiteral("txt");
    const std::optional<QString> path = co_await picker(extensions);
    // A blank path is treated like a cancelled dialog, not as an error.
    if (!path || path->trimmed().isEmpty()) {
        co_return std::nullopt;
    }
    // No text here means the file exceeds the limit; it is refused before any parsing.
    const std::optional<QString> text = TextFile::readUtf8AtMost(*path, maxKitFileSize);
    if (!text) {
        throw FormatException(QStringLiteral("Recovery kit file is too large."));
    }
    co_return RecoveryKit::parse(*text);
}
