#pragma once

#include "media/MediaCacheStats.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <optional>

// The media cache on disk: one folder per media id under "media-cache" in the profile's data
// root, and the decrypted copies of end-to-end encrypted attachments in the temporary root.
// Media ids become exactly one folder name, never a path of several levels.
class MediaCache
{
public:
    // The cache root, created with its parents when missing.
    static QCoro::Task<QString> cacheRootDir();
    // The folder of one media id, created when missing.
    static QCoro::Task<QString> cacheEntryDir(QString mediaId);
    // Where the cached copy of a media id goes (its folder exists afterwards, the file does not).
    static QCoro::Task<QString> cacheFile(QString mediaId, std::optional<QString> mimeType, QString fileName);
    static QString normalizedFileName(const std::optional<QString> &mimeType, const QString &fileName);
    static QString extensionForMimeType(const std::optional<QString> &mimeType);

    // The cached file of a media id, or none; a file still being written is never returned.
    static QCoro::Task<std::optional<QString>> findCachedFile(QString mediaId);
    static QCoro::Task<> evict(QString mediaId);
    // Deletes every media folder; the outbox of unsent attachments stays.
    static QCoro::Task<> clear();
    static QCoro::Task<MediaCacheStats> stats();
    // Writes a decrypted attachment to the temporary root, replacing an earlier copy.
    static QCoro::Task<QString> writeTempAttachment(QByteArray bytes, QString mediaRef, QString fileName);
};
