/*
 * Keeps playback copies under the app's temporary root, in one folder per attachment below
 * video-preview. make() returns the path of a new copy, and that path is all remove() needs to
 * find the file and its folder. removeLeftovers() wipes the whole tree without asking what is in
 * use, so it has to finish before the first make().
 */
#include "ui/message/VideoPlaybackCopies.h"

#include "platform/FileSystemException.h"
#include "settings/StoragePaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString folderName = QStringLiteral("video-preview");

} // namespace

// Both strings are taken by value because the coroutine still needs them after its first wait,
// when a caller's temporaries may be gone.
QCoro::Task<QString> VideoPlaybackCopies::make(QString attachmentRef, QString sourceFile)
{
    const QString root = co_await StoragePaths::appTempRootDirectory();
    const QString folder = QDir(root).filePath(folderName + QLatin1Char('/')
                                               + StoragePaths::safeStoragePathSegment(attachmentRef));
    if (!QDir().mkpath(folder)) {
        throw FileSystemException(QStringLiteral("Cannot create the playback folder"), folder);
    }
    // Only the extension of the sender's name survives, made safe like any file name.
    const QString suffix = QFileInfo(StoragePaths::safePlatformFileName(QFileInfo(sourceFile).fileName(),
                                                                       QStringLiteral("video.mp4")))
                               .suffix();
    // QFile::copy refuses an existing target, so the time in the name keeps a new copy apart from
    // earlier ones of the same attachment.
    const QString copy = QDir(folder).filePath(QStringLiteral("playback_")
                                               + QString::number(QDateTime::currentMSecsSinceEpoch() * 1000)
                                               + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
    if (!QFile::copy(sourceFile, copy)) {
        throw FileSystemException(QStringLiteral("Cannot copy the video for playback"), copy);
    }
    co_return copy;
}

void VideoPlaybackCopies::remove(const QString &copy)
{
    if (copy.isEmpty()) {
        return;
    }
    QFile::remove(copy);
    const QString folder = QFileInfo(copy).absolutePath();
    QDir().rmdir(folder); // only succeeds when empty
}

QCoro::Task<> VideoPlaybackCopies::removeLeftovers()
{
    const QString root = co_await StoragePaths::appTempRootDirectory();
    // Qt counts a folder that does not exist as removed, so a first run needs no check.
    QDir(QDir(root).filePath(folderName)).removeRecursively();
}
