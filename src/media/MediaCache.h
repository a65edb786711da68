#pragma once

#include "media/MediaCacheStats.h"
#include "settings/ProfileRoots.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <optional>

// The media cache on disk: one folder per media id under "media-cache" in the profile's data
// root, and the decrypted copies of end-to-end encrypted attachments in the temporary root.
// Media ids become exactly one folder name, never a path of several levels. A cheap value: each
// operation takes the roots at its start, so the cache may go before an operation ends.
class MediaCache
{
public:
    // Over the active profile's roots.
    MediaCache() = default;
    explicit MediaCache(ProfileRoots roots) : _roots(std::move(roots)) {}

    const ProfileRoots &roots() const { return _roots; }

    // The cache root, created with its parents when missing.
    QCoro::Task<QString> cacheRootDir() const;
    // The folder of one media id, created when missing. A media id is a peer's text: its folder
    // is never the cache's own outbox of unsent attachments, whatever its letter case.
    QCoro::Task<QString> cacheEntryDir(QString mediaId) const;
    // Where the cached copy of a media id goes (its folder exists afterwards, the file does not).
    QCoro::Task<QString> cacheFile(QString mediaId, std::optional<QString> mimeType, QString fileName) const;
    static QString normalizedFileName(const std::optional<QString> &mimeType, const QString &fileName);
    static QString extensionForMimeType(const std::optional<QString> &mimeType);

    // The cached file of a media id, or none; a file still being written and an image's preview
    // ("_preview.png") are never returned.
    QCoro::Task<std::optional<QString>> findCachedFile(QString mediaId) const;
    // The file of that exact name in the media id's folder, or none.
    QCoro::Task<std::optional<QString>> findCachedFileNamed(QString mediaId, QString fileName) const;
    static bool isPreviewName(const QString &fileName);
    QCoro::Task<> evict(QString mediaId) const;
    // Deletes every media folder; the outbox of unsent attachments stays.
    QCoro::Task<> clear() const;
    QCoro::Task<MediaCacheStats> stats() const;
    // Writes a decrypted attachment to the temporary root, replacing an earlier copy.
    QCoro::Task<QString> writeTempAttachment(QByteArray bytes, QString mediaRef, QString fileName) const;

private:
    static QString _entryFolderName(const QString &mediaId);

    ProfileRoots _roots;
};
