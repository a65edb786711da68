#pragma once

#include "media/MediaCache.h"
#include "media/MediaCacheStats.h"
#include "media/MediaTransferException.h"
#include "media/UploadedMedia.h"
#include "protocol/AccountSession.h"

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

class HttpExchange;

// Media over HTTPS beside the protocol connection: uploads, downloads into the media cache and
// call diagnostics, at the media address the server names (else its host at the port above the
// server port), with the account's bearer token. Holds no state beyond the profile roots of its
// cache; every operation opens an HTTP client of its own and closes it when it ends. Bodies are streamed, never held whole for files;
// JSON and error replies are held up to maxReplyBytes. A successful reply must give the length
// of its body or send it in chunks, else it fails with "invalid_media_response".
class MediaService
{
public:
    static constexpr qint64 maxUploadBytes = 33'554'432;
    // The most a JSON reply or an error reply may hold; a larger one fails.
    static constexpr qint64 maxReplyBytes = 262'144;
    static constexpr std::chrono::seconds connectTimeout{15};
    // Also the longest a running transfer may go without moving a byte.
    static constexpr std::chrono::seconds idleTimeout{30};

    // Trusts the system's certificate authorities.
    MediaService();
    explicit MediaService(QSslConfiguration tls);
    // The cache in the owner's roots instead of the active profile's.
    MediaService(QSslConfiguration tls, ProfileRoots roots);

    QCoro::Task<UploadedMedia> uploadBytes(QByteArray bytes, QString mimeType, AccountSession session, QString fileName,
                                           std::optional<QString> mediaBaseUrl = std::nullopt) const;
    QCoro::Task<UploadedMedia> uploadAttachment(QString filePath, std::optional<QString> mediaBaseUrl,
                                                AccountSession session,
                                                std::optional<QString> mimeType = std::nullopt) const;
    // JPEG, PNG and WebP only.
    QCoro::Task<UploadedMedia> uploadImage(QString filePath, AccountSession session,
                                           std::optional<QString> mediaBaseUrl = std::nullopt) const;
    // Returns the report id.
    QCoro::Task<QString> uploadJsonDiagnostics(QByteArray bytes, AccountSession session,
                                               std::optional<QString> mediaBaseUrl = std::nullopt) const;
    // The cached file of the media id, fetched first when it is not cached yet.
    QCoro::Task<QString> downloadToFile(std::optional<QString> mediaBaseUrl, QString mediaId, AccountSession session,
                                        QString fileNameHint) const;
    // The same, but cached under exactly `fileName` and looked up by that name alone, so that a
    // file of the media id kept under another name (a decrypted copy) is never taken for it.
    QCoro::Task<QString> downloadNamedToFile(std::optional<QString> mediaBaseUrl, QString mediaId,
                                             AccountSession session, QString fileName) const;

    // The MIME type without parameters, in lower case.
    static QString normalizeMimeType(const QString &mimeType);
    // The MIME type a file name's extension stands for, or none.
    static std::optional<QString> mimeTypeForPath(const QString &path);

    QCoro::Task<> evictCachedMedia(QString mediaId) const;
    QCoro::Task<> clearCachedMedia() const;
    QCoro::Task<MediaCacheStats> getCacheStats() const;
    QCoro::Task<QString> writeTempAttachment(QByteArray bytes, QString mediaRef, QString fileName) const;

    // The address of a request path at the media endpoint. Throws FormatException for a media
    // address that is not absolute and MediaTransferException ("insecure_media_url") for one
    // that is not https, since the bearer token goes with every request.
    static QUrl endpointUrl(const std::optional<QString> &mediaBaseUrl, const AccountSession &session,
                            const QString &path);
    // "/media/" and the media id as one path segment; refuses ids that could not be one
    // ("invalid_media_id").
    static QString downloadPath(const QString &mediaId);

private:
    static QCoro::Task<QByteArray> _postForReply(QSslConfiguration tls, QUrl url, QString token, QIODevice *body,
                                                 QByteArray bytes, QByteArray contentType);
    // The error of a failed reply, from its status and body; a body beyond maxReplyBytes is
    // not read to its end, and the error then carries the status alone.
    static QCoro::Task<MediaTransferException> _replyError(HttpExchange &exchange, int status);
    static QCoro::Task<QString> _download(QSslConfiguration tls, MediaCache cache, QUrl url, QString token,
                                          QString mediaId, QString fileNameHint);

    QSslConfiguration _tls;
    MediaCache _cache;
};
