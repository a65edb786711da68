/*
 * Keeps a transfer's bytes in a file named after its resume id and moves that file to its target
 * at the end. The path is worked out anew from the id on each call, so the same id leads back to
 * the same partial file and nothing is remembered between calls. Prepare comes before writing,
 * truncate cuts back what was written, and finalize or remove ends the file's life.
 */
#include "remote/RdPartialFiles.h"

#include "platform/FileSystemException.h"
#include "remote/RemoteDesktopFileSystemHelper.h"
#include "settings/StoragePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <filesystem>
#include <system_error>

namespace {

// Renames over an existing target in one step (rename(2) replaces it).
std::error_code replaceByRename(const QString &from, const QString &to)
{
    // The overload with an error code does not throw, which lets finalize tell a move across
    // volumes from a real failure.
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), error);
    return error;
}

} // namespace

RdPartialFiles::RdPartialFiles(ProfileRoots roots, const RemoteDesktopFileSystemHelper &files)
    : _roots(std::move(roots)), _files(files)
{}

QCoro::Task<QString> RdPartialFiles::pathFor(QString resumeId) const
{
    const QString temp = co_await _roots.tempRootDirectory();
    const QString name = StoragePaths::safePlatformFileName(resumeId, QStringLiteral("transfer")) + QStringLiteral(".part");
    co_return QDir(temp).filePath(folderName + u'/' + name);
}

QCoro::Task<QString> RdPartialFiles::prepare(QString resumeId) const
{
    const QString path = co_await pathFor(resumeId);
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder)) {
        throw FileSystemException(QStringLiteral("Cannot create directory"), folder);
    }
    // An existing file is left alone: opening it for writing only would empty it and lose the
    // bytes a resumed transfer builds on.
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            throw FileSystemException(QStringLiteral("Cannot create file: ") + file.errorString(), path);
        }
    }
    co_return path;
}

void RdPartialFiles::truncate(const QString &path, qint64 length)
{
    QFile file(path);
    // Opened for reading too, because writing only would empty the file before the resize. A
    // length beyond the end makes the file longer instead.
    if (!file.open(QIODevice::ReadWrite)) {
        throw FileSystemException(QStringLiteral("Cannot open file: ") + file.errorString(), path);
    }
    if (!file.resize(length)) {
        throw FileSystemException(QStringLiteral("Cannot truncate file: ") + file.errorString(), path);
    }
}

QCoro::Task<QString> RdPartialFiles::finalize(QString targetDirectory, QString name, bool overwrite,
                                              QString resumeId) const
{
    const QString partial = co_await pathFor(resumeId);
    const QString target = _files.allocateTargetFile(targetDirectory, name, overwrite);
    const std::error_code renamed = replaceByRename(partial, target);
    if (!renamed) {
        co_return target;
    }
    if (renamed != std::errc::cross_device_link) {
        throw FileSystemException(QStringLiteral("Cannot move file: ") + QString::fromStdString(renamed.message()),
                                  target);
    }
    // Another volume: a copy beside the target first, so that the target is replaced in one step.
    const QString staging = QFileInfo(target).dir().filePath(
        QStringLiteral(".") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part"));
    // A failed copy may leave part of the file behind, so the staging name is removed before
    // throwing. The partial file stays as it was.
    if (!QFile::copy(partial, staging)) {
        QFile::remove(staging);
        throw FileSystemException(QStringLiteral("Cannot copy file"), target);
    }
    if (const std::error_code moved = replaceByRename(staging, target)) {
        QFile::remove(staging);
        throw FileSystemException(QStringLiteral("Cannot move file: ") + QString::fromStdString(moved.message()), target);
    }
    // Deleted only once the target is in place; a failure in any step above keeps the received
    // bytes.
    QFile::remove(partial);
    co_return target;
}

QCoro::Task<> RdPartialFiles::remove(QString resumeId) const
{
    try {
        QFile::remove(co_await pathFor(resumeId));
    } catch (...) {
        // Nothing to clean up where the temporary root cannot be reached.
    }
}
