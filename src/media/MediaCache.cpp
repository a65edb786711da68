/*
 * Maps media ids to folders under the cache root and finds, counts and deletes what lies in them.
 * Nearly every operation goes through cacheRootDir or cacheEntryDir, which create the folder they
 * return, so even a lookup can leave an empty folder behind. The outbox shares the cache root but
 * is kept out of clearing, counting and the folders given to media ids. Decrypted attachments go
 * to the temporary root instead, where clear and stats do not reach them.
 */
#include "media/MediaCache.h"

#include "media/CacheFileWriter.h"
#include "platform/FileSystemException.h"
#include "platform/PrivateFile.h"
#include "settings/StoragePaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

namespace {

const QString cacheFolder = QStringLiteral("media-cache");
const QString outboxFolder = QStringLiteral("outbox");
const QString decryptedFolder = QStringLiteral("talvo-e2e-media");

QString ensureDirectory(const QString &path)
{
    if (!QDir().mkpath(path)) {
        throw FileSystemException(QStringLiteral("Cannot create directory"), path);
    }
    return path;
}

// isDir follows links, so a link to a folder is singled out and removed as a file; otherwise the
// contents of its target would be deleted.
void removeEntry(const QFileInfo &entry)
{
    const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.absoluteFilePath()).removeRecursively()
                                                             : QFile::remove(entry.absoluteFilePath());
    if (!removed) {
        throw FileSystemException(QStringLiteral("Cannot delete"), entry.absoluteFilePath());
    }
}

} // namespace

QCoro::Task<QString> MediaCache::cacheRootDir() const
{
    // Copied into the coroutine because the cache object may be gone when the await resumes. For
    // the same reason the code after an await uses parameters, locals and static members, and
    // never a field.
    const ProfileRoots roots = _roots;
    const QString root = co_await roots.dataRootDirectory();
    co_return ensureDirectory(QDir(root).filePath(cacheFolder));
}

QCoro::Task<QString> MediaCache::cacheEntryDir(QString mediaId) const
{
    const QString root = co_await cacheRootDir();
    co_return ensureDirectory(QDir(root).filePath(_entryFolderName(mediaId)));
}

QString MediaCache::_entryFolderName(const QString &mediaId)
{
    QString folder = StoragePaths::safeStoragePathSegment(mediaId);
    // Letter case is ignored because "Outbox" and "outbox" are one folder on a case-insensitive
    // file system.
    if (folder.compare(outboxFolder, Qt::CaseInsensitive) == 0) {
        // Escaping its first letter keeps the name apart: a percent sign of the id itself is
        // always escaped.
        folder.replace(0, 1, QStringLiteral("%%1").arg(folder.at(0).unicode(), 2, 16, QLatin1Char('0')).toUpper());
    }
    return folder;
}

QCoro::Task<QString> MediaCache::cacheFile(QString mediaId, std::optional<QString> mimeType, QString fileName) const
{
    const QString entry = co_await cacheEntryDir(mediaId);
    co_return QDir(entry).filePath(normalizedFileName(mimeType, fileName));
}

// Gives the name a cached file is stored under. An extension already present is kept whatever the
// MIME type says: "scan.pdf" stays so even for image/png. A blank name with image/png becomes
// "attachment.png".
QString MediaCache::normalizedFileName(const std::optional<QString> &mimeType, const QString &fileName)
{
    const QString trimmed = fileName.trimmed();
    QString name = trimmed.isEmpty() ? QStringLiteral("attachment") : StoragePaths::safePlatformFileName(trimmed);
    name = StoragePaths::safePlatformFileName(name);
    // A base name whose only full stop leads it (".profile") has no extension.
    if (name.lastIndexOf(QLatin1Char('.')) <= 0) {
        name += extensionForMimeType(mimeType);
    }
    return name;
}

// Looks up the whole lower-cased type, so "Image/PNG" gives ".png". A missing or unknown type
// gives ".bin", so the result is never empty.
QString MediaCache::extensionForMimeType(const std::optional<QString> &mimeType)
{
    static const QHash<QString, QString> extensions{
        {QStringLiteral("image/jpeg"), QStringLiteral(".jpg")},
        {QStringLiteral("image/png"), QStringLiteral(".png")},
        {QStringLiteral("image/webp"), QStringLiteral(".webp")},
        {QStringLiteral("video/mp4"), QStringLiteral(".mp4")},
        {QStringLiteral("video/quicktime"), QStringLiteral(".mov")},
        {QStringLiteral("video/webm"), QStringLiteral(".webm")},
        {QStringLiteral("video/x-matroska"), QStringLiteral(".mkv")},
        {QStringLiteral("application/pdf"), QStringLiteral(".pdf")},
        {QStringLiteral("text/plain"), QStringLiteral(".txt")},
        {QStringLiteral("application/json"), QStringLiteral(".json")},
        {QStringLiteral("application/zip"), QStringLiteral(".zip")},
        {QStringLiteral("audio/ogg"), QStringLiteral(".ogg")},
        {QStringLiteral("audio/mpeg"), QStringLiteral(".mp3")},
        {QStringLiteral("audio/mp4"), QStringLiteral(".m4a")},
        {QStringLiteral("audio/wav"), QStringLiteral(".wav")},
        {QStringLiteral("audio/x-wav"), QStringLiteral(".wav")},
        {QStringLiteral("audio/wave"), QStringLiteral(".wav")},
        {QStringLiteral("audio/webm"), QStringLiteral(".webm")},
    };
    if (!mimeType) {
        return QStringLiteral(".bin");
    }
    return extensions.value(mimeType->toLower(), QStringLiteral(".bin"));
}

QCoro::Task<std::optional<QString>> MediaCache::findCachedFile(QString mediaId) const
{
    const QString entry = co_await cacheEntryDir(mediaId);
    // Hidden files are listed too, since a stored name may begin with a full stop. The order is
    // that of the file system, so with several suitable files in a folder any of them may be
    // returned.
    const QFileInfoList files = QDir(entry).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo &file : files) {
        if (file.isFile() && !file.isSymLink() && !CacheFileWriter::isPartialName(file.fileName())
            && !isPreviewName(file.fileName())) {
            co_return file.absoluteFilePath();
        }
    }
    co_return std::nullopt;
}

// Unlike findCachedFile this does not skip previews or partial files, so it can be used to fetch a
// preview by name. No extension is added: one that normalizedFileName appended must be part of the
// name asked for.
QCoro::Task<std::optional<QString>> MediaCache::findCachedFileNamed(QString mediaId, QString fileName) const
{
    const QString entry = co_await cacheEntryDir(mediaId);
    const QFileInfo file(QDir(entry).filePath(StoragePaths::safePlatformFileName(fileName)));
    if (file.isFile() && !file.isSymLink()) {
        co_return file.absoluteFilePath();
    }
    co_return std::nullopt;
}

// Ignores letter case and looks only at the ending, so "A_PREVIEW.PNG" counts as a preview.
bool MediaCache::isPreviewName(const QString &fileName)
{
    return fileName.toLower().endsWith(QStringLiteral("_preview.png"));
}

// Removes the whole folder of the id, previews and partial files included.
QCoro::Task<> MediaCache::evict(QString mediaId) const
{
    const QString entry = co_await cacheEntryDir(mediaId);
    if (QFileInfo::exists(entry)) {
        removeEntry(QFileInfo(entry));
    }
}

QCoro::Task<> MediaCache::clear() const
{
    const QString root = co_await cacheRootDir();
    const QFileInfoList entries =
        QDir(root).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        // The comparison matches the one in _entryFolderName, so a media id's folder is never
        // mistaken for the outbox and left behind. The first entry that cannot be deleted throws,
        // and those not yet visited remain.
        if (entry.fileName().compare(outboxFolder, Qt::CaseInsensitive) != 0) {
            removeEntry(entry);
        }
    }
}

QCoro::Task<MediaCacheStats> MediaCache::stats() const
{
    const QString root = co_await cacheRootDir();
    MediaCacheStats stats;
    if (!QFileInfo::exists(root)) {
        co_return stats;
    }
    const QDir rootDir(root);
    // Links are left out, so files outside the cache do not count. Previews and partial files do.
    QDirIterator walk(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        const QFileInfo file = walk.fileInfo();
        // The path is taken relative to the root, so a profile that itself lies below a folder
        // named "outbox" is still counted. For "outbox/a.png" the first segment matches and the
        // file is skipped; a match at any deeper level has the same effect.
        const QStringList segments = rootDir.relativeFilePath(file.absoluteFilePath()).split(QLatin1Char('/'));
        const bool inOutbox = std::any_of(segments.cbegin(), segments.cend(),
                                          [](const QString &segment) { return segment.toLower() == outboxFolder; });
        if (inOutbox || !file.isFile()) {
            continue;
        }
        ++stats.fileCount;
        stats.totalBytes += std::max<qint64>(0, file.size());
    }
    co_return stats;
}

// The media reference in front keeps equal file names of different attachments apart, while the
// same reference and name lead to the same path again. No MIME type is known here, so a name
// without an extension ends in ".bin".
QCoro::Task<QString> MediaCache::writeTempAttachment(QByteArray bytes, QString mediaRef, QString fileName) const
{
    const ProfileRoots roots = _roots;
    const QString tempRoot = co_await roots.tempRootDirectory();
    const QString folder = ensureDirectory(QDir(tempRoot).filePath(decryptedFolder));
    const QString path = QDir(folder).filePath(StoragePaths::safeStoragePathSegment(mediaRef) + QLatin1Char('_')
                                               + normalizedFileName(std::nullopt, fileName));
    PrivateFile::write(path, bytes);
    co_return path;
}
