/*
 * An upload checks its size, builds its address, sends the bytes and, once the reply has named a
 * media id, stores the same bytes in the cache under that id. A download checks the media id, asks
 * the cache, and on a miss streams the file into it piece by piece. Both go through static helpers
 * that share the timeouts, the bearer header and the error handling of _replyError. Usage counters
 * are raised last, after commit(), so a transfer that fails earlier is not counted.
 */
#include "media/MediaService.h"

#include "media/CacheFileWriter.h"
#include "media/MediaCache.h"
#include "media/MediaTransferException.h"
#include "net/HttpExchange.h"
#include "net/PlatformTrust.h"
#include "net/SocketException.h"
#include "platform/FileSystemException.h"
#include "platform/FormatException.h"
#include "platform/RegularFile.h"
#include "settings/MediaUsageStore.h"
#include "settings/StoragePaths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>

#include <memory>

namespace {

const QString defaultMimeType = QStringLiteral("application/octet-stream");
const QByteArray diagnosticsContentType = "application/json; charset=utf-8";
constexpr qint64 downloadPieceBytes = 64 * 1024;
constexpr int maxMediaIdLength = 512;
// Every integer up to 2^53 has a double of its own; a size beyond it (or below zero) is no size.
constexpr double maxExactFileSize = 9'007'199'254'740'992.0;

HttpExchange::Timeouts transferTimeouts()
{
    return HttpExchange::Timeouts{MediaService::connectTimeout, std::chrono::milliseconds(0),
                                  MediaService::idleTimeout};
}

// Redirects are not followed: one would carry the token elsewhere, and the endpoint has no
// reason to send one.
HttpRequest mediaRequest(QByteArray method, const QSslConfiguration &tls, const QUrl &url, const QString &token)
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = url;
    request.tls = tls;
    request.headers.append({"authorization", "Bearer " + token.toUtf8()});
    return request;
}

QJsonObject replyObject(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        throw FormatException(QStringLiteral("Media reply is not JSON: ") + error.errorString());
    }
    if (!document.isObject()) {
        throw FormatException(QStringLiteral("Media reply is not a JSON object"));
    }
    return document.object();
}

// A required, non-empty text of a reply.
QString requiredText(const QJsonObject &reply, const QString &key)
{
    const QJsonValue value = reply.value(key);
    if (!value.isString() || value.toString().isEmpty()) {
        throw MediaTransferException(QStringLiteral("invalid_media_response"));
    }
    return value.toString();
}

// Only the media id is required. The optional fields stay empty when the server leaves them out or
// sends null, and the upload then falls back to the type it sent and the size it counted.
struct UploadReply
{
    QString mediaId;
    std::optional<QString> mimeType;
    std::optional<qint64> fileSize;
};

UploadReply parseUploadReply(const QByteArray &body)
{
    const QJsonObject reply = replyObject(body);
    UploadReply parsed{requiredText(reply, QStringLiteral("mediaId")), std::nullopt, std::nullopt};
    const QJsonValue mimeType = reply.value(QStringLiteral("mimeType"));
    if (!mimeType.isUndefined() && !mimeType.isNull()) {
        if (!mimeType.isString()) {
            throw FormatException(QStringLiteral("Media reply has a mimeType that is not a text"));
        }
        parsed.mimeType = mimeType.toString();
    }
    const QJsonValue fileSize = reply.value(QStringLiteral("fileSize"));
    if (!fileSize.isUndefined() && !fileSize.isNull()) {
        if (!fileSize.isDouble()) {
            throw FormatException(QStringLiteral("Media reply has a fileSize that is not a number"));
        }
        const double size = fileSize.toDouble();
        // Written as a negated range so that a value failing both comparisons, such as NaN, is
        // refused as well. The test must precede the cast, since converting a double outside the
        // range of qint64 is undefined. A size of 1e16 is refused, while 2048.0 becomes 2048.
        if (!(size >= 0 && size <= maxExactFileSize)) {
            throw MediaTransferException(QStringLiteral("invalid_media_response"));
        }
        parsed.fileSize = qint64(size);
    }
    return parsed;
}

// A successful reply must mark the end of its body: one that runs until the connection closes
// could be cut short unnoticed, and a cut file would be cached as whole.
void refuseBodyEndingAtClose(const HttpExchange::Head &head)
{
    if (head.endsAtClose) {
        throw MediaTransferException(QStringLiteral("invalid_media_response"));
    }
}

// Both limits are inclusive: 1 byte and exactly 33,554,432 bytes pass, 0 and 33,554,433 do not.
// Uploads call this before they send anything.
void refuseSize(qint64 size)
{
    if (size < 1) {
        throw MediaTransferException(QStringLiteral("empty_attachment"));
    }
    if (size > MediaService::maxUploadBytes) {
        throw MediaTransferException(QStringLiteral("attachment_too_large"));
    }
}

} // namespace

std::optional<QString> MediaService::mimeTypeForPath(const QString &path)
{
    // MatchExtension judges the name alone, without reading the file. The default type means that
    // no pattern matched; it is reported as none so that callers choose their own fallback:
    // octet-stream in uploadAttachment, a refusal in uploadImage.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) {
        return std::nullopt;
    }
    return type.name();
}

MediaService::MediaService() : MediaService(PlatformTrust::clientConfiguration()) {}

MediaService::MediaService(QSslConfiguration tls) : MediaService(std::move(tls), ProfileRoots()) {}

MediaService::MediaService(QSslConfiguration tls, ProfileRoots roots) : _tls(std::move(tls)), _cache(std::move(roots))
{
    // Set whatever the given configuration says, so that a server whose certificate fails
    // verification does not receive the bearer token.
    _tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
}

QString MediaService::normalizeMimeType(const QString &mimeType)
{
    return mimeType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
}

QUrl MediaService::endpointUrl(const std::optional<QString> &mediaBaseUrl, const AccountSession &session,
                               const QString &path)
{
    QUrl base;
    if (mediaBaseUrl && !mediaBaseUrl->trimmed().isEmpty()) {
        // StrictMode refuses malformed text instead of repairing it. The host test is needed as
        // well, because an address with only a scheme and a path can be valid and absolute and
        // still name no server.
        base = QUrl(*mediaBaseUrl, QUrl::StrictMode);
        if (!base.isValid() || base.isRelative() || base.host().isEmpty()) {
            throw FormatException(QStringLiteral("Invalid media base address: ") + *mediaBaseUrl);
        }
    } else {
        base.setScheme(QStringLiteral("https"));
        base.setHost(session.serverHost);
        // The media endpoint is one port above the server port, so 5000 gives 5001. Port 65535 is
        // refused below because the next number is not a port, and 0 is refused although 0 + 1
        // would look valid.
        base.setPort(session.serverPort + 1);
        if (!base.isValid() || base.host().isEmpty() || session.serverPort < 1 || session.serverPort >= 65535) {
            throw FormatException(QStringLiteral("Invalid media server address: ") + session.serverHost);
        }
    }
    if (base.scheme().toLower() != QLatin1String("https")) {
        throw MediaTransferException(QStringLiteral("insecure_media_url"));
    }
    QUrl url = base;
    // The path replaces the one the base had, so a base ending in /files gives /media/upload and
    // not /files/media/upload. TolerantMode keeps existing percent escapes; the default mode would
    // encode the escapes made by downloadPath a second time.
    url.setPath(path, QUrl::TolerantMode);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

QString MediaService::downloadPath(const QString &mediaId)
{
    // A media id from a message may come from anyone: it must stay one path segment.
    static const QString forbidden = QStringLiteral("/\\?#%");
    // Visible ASCII passes, apart from the characters that would end the segment or start an
    // escape. One or two dots alone are refused because URL handling may resolve them, and ".."
    // would leave /media/. So "a..b" passes and "a/b" does not.
    const bool usable = !mediaId.isEmpty() && mediaId.size() <= maxMediaIdLength && mediaId != QLatin1String(".")
        && mediaId != QLatin1String("..") && std::all_of(mediaId.cbegin(), mediaId.cend(), [](QChar c) {
               return c.unicode() > 0x20 && c.unicode() < 0x7F && !forbidden.contains(c);
           });
    if (!usable) {
        throw MediaTransferException(QStringLiteral("invalid_media_id"));
    }
    // Encoding follows the check, which has refused percent signs, so each one in the result comes
    // from here: "a+b" turns into "a%2Bb".
    return QStringLiteral("/media/") + QString::fromLatin1(QUrl::toPercentEncoding(mediaId));
}

QCoro::Task<UploadedMedia> MediaService::uploadBytes(QByteArray bytes, QString mimeType, AccountSession session,
                                                     QString fileName, std::optional<QString> mediaBaseUrl) const
{
    // These copies live in the coroutine frame, like the parameters. The service may be destroyed
    // while the coroutine is suspended, and nothing below reads a member of it.
    const QSslConfiguration tls = _tls;
    const MediaCache cache = _cache;
    QString type = normalizeMimeType(mimeType);
    if (type.isEmpty()) {
        type = defaultMimeType;
    }
    refuseSize(bytes.size());
    const QUrl url = endpointUrl(mediaBaseUrl, session, QStringLiteral("/media/upload"));

    const QByteArray body = co_await _postForReply(tls, url, session.accessToken, nullptr, bytes, type.toUtf8());
    const UploadReply reply = parseUploadReply(body);
    const QString storedType = reply.mimeType.value_or(type);
    CacheFileWriter writer(co_await cache.cacheFile(reply.mediaId, storedType, fileName));
    writer.write(bytes);
    const QString localPath = writer.commit();
    co_await MediaUsageStore::instance().recordUploadedBytes(bytes.size());
    co_return UploadedMedia{reply.mediaId, storedType, reply.fileSize.value_or(bytes.size()), localPath};
}

QCoro::Task<UploadedMedia> MediaService::uploadAttachment(QString filePath, std::optional<QString> mediaBaseUrl,
                                                          AccountSession session, std::optional<QString> mimeType) const
{
    const QSslConfiguration tls = _tls;
    const MediaCache cache = _cache;
    const QString type = mimeType ? *mimeType : mimeTypeForPath(filePath).value_or(defaultMimeType);
    // A picked path may name a pipe or a device, whose size says nothing and whose read may never end.
    const std::unique_ptr<QFile> file = RegularFile::open(filePath);
    const qint64 size = file->size();
    refuseSize(size);
    const QUrl url = endpointUrl(mediaBaseUrl, session, QStringLiteral("/media/upload"));

    const QByteArray contentType = type.toUtf8();
    // The file is only lent to the request. It stays owned by this frame, because the cache copy
    // below reads it a second time.
    const QByteArray body = co_await _postForReply(tls, url, session.accessToken, file.get(), QByteArray(), contentType);
    const UploadReply reply = parseUploadReply(body);
    const QString storedType = reply.mimeType.value_or(type);
    const QString name = StoragePaths::safePlatformFileName(QFileInfo(filePath).fileName());
    CacheFileWriter writer(co_await cache.cacheFile(reply.mediaId, storedType, name));
    // Sending has read the device to its end. Without the rewind the copy would start there and
    // the cached file would come out empty.
    if (!file->seek(0)) {
        throw FileSystemException(QStringLiteral("Cannot read the attachment again: ") + file->errorString(), filePath);
    }
    writer.copyFrom(*file);
    const QString localPath = writer.commit();
    co_await MediaUsageStore::instance().recordUploadedBytes(size);
    co_return UploadedMedia{reply.mediaId, storedType, reply.fileSize.value_or(size), localPath};
}

QCoro::Task<UploadedMedia> MediaService::uploadImage(QString filePath, AccountSession session,
                                                     std::optional<QString> mediaBaseUrl) const
{
    // The extension decides, not the content: a .gif is refused before the file is opened, and an
    // unknown extension gives an empty text that matches none of the three. The type found is
    // passed on, so uploadAttachment does not look it up again.
    const QString type = mimeTypeForPath(filePath).value_or(QString()).toLower();
    if (type != QLatin1String("image/jpeg") && type != QLatin1String("image/png")
        && type != QLatin1String("image/webp")) {
        throw MediaTransferException(QStringLiteral("unsupported_image_format"));
    }
    co_return co_await uploadAttachment(std::move(filePath), std::move(mediaBaseUrl), std::move(session), type);
}

// Unlike the other uploads, this one touches neither the cache nor the usage counters.
QCoro::Task<QString> MediaService::uploadJsonDiagnostics(QByteArray bytes, AccountSession session,
                                                         std::optional<QString> mediaBaseUrl) const
{
    const QSslConfiguration tls = _tls;
    refuseSize(bytes.size());
    const QUrl url = endpointUrl(mediaBaseUrl, session, QStringLiteral("/media/diagnostics"));
    const QByteArray body =
        co_await _postForReply(tls, url, session.accessToken, nullptr, bytes, diagnosticsContentType);
    co_return requiredText(replyObject(body), QStringLiteral("reportId"));
}

QCoro::Task<QString> MediaService::downloadToFile(std::optional<QString> mediaBaseUrl, QString mediaId,
                                                  AccountSession session, QString fileNameHint) const
{
    const QSslConfiguration tls = _tls;
    const MediaCache cache = _cache;
    // Validated before the cache is asked, so an unusable id fails the same way whether or not
    // something is stored under it.
    const QString path = downloadPath(mediaId);
    // A cache entry alone is not enough: if its file has been deleted meanwhile, the media is
    // fetched again.
    if (const auto cached = co_await cache.findCachedFile(mediaId); cached && QFileInfo::exists(*cached)) {
        co_return *cached;
    }
    const QUrl url = endpointUrl(mediaBaseUrl, session, path);
    co_return co_await _download(tls, cache, url, session.accessToken, mediaId, fileNameHint);
}

QCoro::Task<QString> MediaService::downloadNamedToFile(std::optional<QString> mediaBaseUrl, QString mediaId,
                                                       AccountSession session, QString fileName) const
{
    const QSslConfiguration tls = _tls;
    const MediaCache cache = _cache;
    const QString path = downloadPath(mediaId);
    // The same name is used for the lookup here and for storing in _download, so the next call
    // with it can find the file.
    if (const auto cached = co_await cache.findCachedFileNamed(mediaId, fileName)) {
        co_return *cached;
    }
    const QUrl url = endpointUrl(mediaBaseUrl, session, path);
    co_return co_await _download(tls, cache, url, session.accessToken, mediaId, fileName);
}

// Sends the device, or the bytes when body is null. Only a pointer to the device is taken, so the
// caller must keep it alive until this task has finished. The reply is returned unparsed.
QCoro::Task<QByteArray> MediaService::_postForReply(QSslConfiguration tls, QUrl url, QString token, QIODevice *body,
                                                    QByteArray bytes, QByteArray contentType)
{
    HttpExchange exchange(transferTimeouts());
    HttpRequest request = mediaRequest("POST", tls, url, token);
    request.headers.append({"content-type", contentType});
    // Two awaits, not one inside a conditional expression: GCC 12 destroys such a result twice.
    HttpExchange::Head head;
    if (body) {
        head = co_await exchange.start(request, body);
    } else {
        head = co_await exchange.start(request, bytes);
    }
    // Failures are handled before refuseBodyEndingAtClose, so an error reply that ends with the
    // connection still reports its status and text.
    if (head.status != 200 && head.status != 201) {
        const MediaTransferException error = co_await _replyError(exchange, head.status);
        throw error;
    }
    refuseBodyEndingAtClose(head);
    co_return co_await exchange.readAll(maxReplyBytes);
}

// The exchange belongs to the caller, which awaits this task at once, so the reference stays
// valid. Only FormatException is caught; any other exception raised while reading the body passes
// to the caller.
QCoro::Task<MediaTransferException> MediaService::_replyError(HttpExchange &exchange, int status)
{
    QByteArray body;
    try {
        body = co_await exchange.readAll(maxReplyBytes);
    } catch (const FormatException &) {
        // Too long to be the server's text: the status alone tells what failed.
        body.clear();
    }
    co_return MediaTransferException::fromResponse(status, body);
}

QCoro::Task<QString> MediaService::_download(QSslConfiguration tls, MediaCache cache, QUrl url, QString token, QString mediaId,
                                             QString fileNameHint)
{
    HttpExchange exchange(transferTimeouts());
    const HttpExchange::Head head = co_await exchange.start(mediaRequest("GET", tls, url, token));
    if (head.status != 200) {
        const MediaTransferException error = co_await _replyError(exchange, head.status);
        throw error;
    }
    refuseBodyEndingAtClose(head);
    // An announced excess fails before a cache file is opened. A negative contentLength passes
    // here, and the count in the loop below then enforces the limit.
    if (head.contentLength > maxUploadBytes) {
        throw MediaTransferException(QStringLiteral("attachment_too_large"));
    }
    const QString type = normalizeMimeType(QString::fromLatin1(head.contentType));
    const std::optional<QString> mimeType = type.isEmpty() ? std::nullopt : std::optional<QString>(type);

    CacheFileWriter writer(co_await cache.cacheFile(mediaId, mimeType, fileNameHint));
    for (;;) {
        const QByteArray piece = co_await exchange.read(downloadPieceBytes);
        if (piece.isEmpty()) {
            break;
        }
        // Tested before the write, so the file never grows past the limit: after 33,554,400 bytes
        // a piece of 32 still fits and one of 33 does not.
        if (writer.size() + piece.size() > maxUploadBytes) {
            throw MediaTransferException(QStringLiteral("attachment_too_large"));
        }
        writer.write(piece);
    }
    // With 1000 bytes announced and 900 received, the file must not be committed, or later calls
    // would get the cut file from the cache.
    if (head.contentLength >= 0 && writer.size() != head.contentLength) {
        throw SocketException(QStringLiteral("Connection closed before the download was complete"));
    }
    const QString localPath = writer.commit();
    co_await MediaUsageStore::instance().recordDownloadedBytes(writer.size());
    co_return localPath;
}

// There is no co_await here or in the three functions below: the cache's own task is handed on,
// and its result or exception reaches whoever awaits it.
QCoro::Task<> MediaService::evictCachedMedia(QString mediaId) const
{
    return _cache.evict(std::move(mediaId));
}

QCoro::Task<> MediaService::clearCachedMedia() const
{
    return _cache.clear();
}

QCoro::Task<MediaCacheStats> MediaService::getCacheStats() const
{
    return _cache.stats();
}

QCoro::Task<QString> MediaService::writeTempAttachment(QByteArray bytes, QString mediaRef, QString fileName) const
{
    return _cache.writeTempAttachment(std::move(bytes), std::move(mediaRef), std::move(fileName));
}
