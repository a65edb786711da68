#include "server/MediaEndpoint.h"

#include "support/TestTls.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslServer>
#include <QTcpSocket>
#include <QUuid>

#include <memory>

namespace {

constexpr qint64 streamChunkBytes = 256 * 1024;
constexpr qint64 socketHighWater = 1024 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

QByteArray head(int status, const QByteArray &contentType, qint64 contentLength,
                const QList<std::pair<QByteArray, QByteArray>> &extra = {})
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty()) {
        out += "Content-Type: " + contentType + "\r\n";
    }
    out += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    for (const auto &[name, value] : extra) {
        out += name + ": " + value + "\r\n";
    }
    out += "\r\n";
    return out;
}

QByteArray jsonError(const char *key, const char *text)
{
    return QJsonDocument(QJsonObject{{QLatin1String(key), QLatin1String(text)}}).toJson(QJsonDocument::Compact);
}

// Streams a file to a socket as the socket drains, so a download never sits whole in memory.
// Stops after `limit` bytes and then runs `whenCut` (the cut-off switch).
class FileStreamer : public QObject
{
public:
    FileStreamer(QTcpSocket *socket, const QString &path, qint64 limit, std::function<void()> whenCut)
        : QObject(socket), _socket(socket), _file(path), _remaining(limit), _whenCut(std::move(whenCut))
    {
        _file.open(QIODevice::ReadOnly);
        connect(socket, &QTcpSocket::bytesWritten, this, &FileStreamer::_pump);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

    void start() { _pump(); }

private:
    void _pump()
    {
        while (_remaining > 0 && _socket->bytesToWrite() < socketHighWater) {
            const QByteArray chunk = _file.read(std::min(streamChunkBytes, _remaining));
            if (chunk.isEmpty()) {
                _remaining = 0;
                break;
            }
            _remaining -= chunk.size();
            _socket->write(chunk);
        }
        if (_remaining == 0) {
            disconnect(_socket, &QTcpSocket::bytesWritten, this, &FileStreamer::_pump);
            if (_whenCut) {
                _whenCut();
            }
            deleteLater();
        }
    }

    QTcpSocket *_socket;
    QFile _file;
    qint64 _remaining;
    std::function<void()> _whenCut;
};

} // namespace

MediaEndpoint::MediaEndpoint(TokenValidator validator, QObject *parent)
    : QAbstractHttpServer(parent), _validator(std::move(validator))
{
}

MediaEndpoint::~MediaEndpoint() = default;

quint16 MediaEndpoint::listenTls(quint16 port, const QHostAddress &address)
{
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(TestTls::serverConfiguration());
    if (!server->listen(address, port)) {
        return 0;
    }
    _port = server->serverPort();
    _server = server.release();
    bind(_server); // the HTTP server takes ownership
    return _port;
}

QUrl MediaEndpoint::baseUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(_port);
    return url;
}

std::optional<MediaEndpoint::StoredMedia> MediaEndpoint::media(const QString &mediaId) const
{
    const auto it = _media.constFind(mediaId);
    if (it == _media.cend()) {
        return std::nullopt;
    }
    return *it;
}

QByteArray MediaEndpoint::mediaBytes(const QString &mediaId) const
{
    const auto stored = media(mediaId);
    if (!stored) {
        return {};
    }
    QFile file(stored->path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString MediaEndpoint::addMedia(const QByteArray &bytes, const QByteArray &mimeType, const QString &mediaId)
{
    const QString id = mediaId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : mediaId;
    const QString path = _storage.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qFatal("media endpoint cannot store an upload in %s", qPrintable(path));
    }
    _media.insert(id, StoredMedia{path, mimeType, bytes.size()});
    return id;
}

void MediaEndpoint::servePage(const QString &path, Page page)
{
    _pages.insert(path, std::move(page));
}

void MediaEndpoint::_record(const QHttpServerRequest &request)
{
    RecordedRequest recorded;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get: recorded.method = "GET"; break;
    case QHttpServerRequest::Method::Post: recorded.method = "POST"; break;
    default: recorded.method = "OTHER"; break;
    }
    recorded.path = request.url().path(QUrl::FullyEncoded);
    for (const auto &[name, value] : request.headers()) {
        recorded.headers.insert(name.toLower(), value);
    }
    recorded.bodySize = request.body().size();
    _requests.append(recorded);
}

bool MediaEndpoint::_authorized(const QHttpServerRequest &request) const
{
    const QByteArray header = request.value("authorization");
    if (!header.startsWith("Bearer ")) {
        return false;
    }
    return _validator && _validator(QString::fromUtf8(header.mid(7)));
}

bool MediaEndpoint::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    _record(request);
    const QString path = request.url().path(QUrl::FullyEncoded);

    if (const auto page = _pages.constFind(path); page != _pages.cend()) {
        _reply(socket, *page);
        return true;
    }
    if (!path.startsWith(QLatin1String("/media/"))) {
        return false;
    }
    if (_forcedReply) {
        _reply(socket, *_forcedReply);
        return true;
    }
    if (!_authorized(request)) {
        _jsonReply(socket, 401, jsonError("error", "invalid_token"));
        return true;
    }

    const bool post = request.method() == QHttpServerRequest::Method::Post;
    const bool get = request.method() == QHttpServerRequest::Method::Get;
    if (path == QLatin1String("/media/upload") && post) {
        _upload(request, socket);
    } else if (path == QLatin1String("/media/diagnostics") && post) {
        _diagnosticsReport(request, socket);
    } else if (get) {
        const QString segment = path.mid(int(qstrlen("/media/")));
        if (segment.isEmpty() || segment.contains(QLatin1Char('/'))) {
            _jsonReply(socket, 404, jsonError("message", "not found"));
        } else {
            _download(QUrl::fromPercentEncoding(segment.toUtf8()), socket);
        }
    } else {
        _jsonReply(socket, 405, jsonError("message", "method not allowed"));
    }
    return true;
}

void MediaEndpoint::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    _jsonReply(socket, 404, jsonError("message", "not found"));
}

void MediaEndpoint::_upload(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QByteArray body = request.body();
    if (body.isEmpty()) {
        _jsonReply(socket, 400, jsonError("message", "empty upload"));
        return;
    }
    if (body.size() > maxUploadBytes) {
        _jsonReply(socket, 413, jsonError("message", "upload too large"));
        return;
    }
    QByteArray mimeType = request.value("content-type");
    if (mimeType.isEmpty()) {
        mimeType = "application/octet-stream";
    }
    const QString id = addMedia(body, mimeType);
    const QJsonObject reply{{QStringLiteral("mediaId"), id},
                            {QStringLiteral("mimeType"), QString::fromUtf8(mimeType)},
                            {QStringLiteral("fileSize"), double(body.size())}};
    _jsonReply(socket, 201, QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

void MediaEndpoint::_diagnosticsReport(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QByteArray body = request.body();
    if (body.isEmpty() || QJsonDocument::fromJson(body).isNull()) {
        _jsonReply(socket, 400, jsonError("message", "malformed report"));
        return;
    }
    _diagnostics.append(body);
    const QJsonObject reply{{QStringLiteral("reportId"), QUuid::createUuid().toString(QUuid::WithoutBraces)}};
    _jsonReply(socket, 201, QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

void MediaEndpoint::_download(const QString &mediaId, QTcpSocket *socket)
{
    const auto stored = media(mediaId);
    if (!stored) {
        _jsonReply(socket, 404, jsonError("error", "media not found"));
        return;
    }
    socket->write(head(200, stored->mimeType, stored->size));
    const qint64 limit = _downloadCutOff ? std::min(_downloadCutOff->afterBytes, stored->size) : stored->size;
    std::function<void()> whenCut;
    if (limit < stored->size) {
        if (_downloadCutOff->closeConnection) {
            whenCut = [socket] { socket->disconnectFromHost(); };
        } else {
            whenCut = [this] { ++_stalledDownloads; };
        }
    }
    auto *streamer = new FileStreamer(socket, stored->path, limit, std::move(whenCut));
    streamer->start();
}

void MediaEndpoint::_reply(QTcpSocket *socket, const Page &page)
{
    socket->write(head(page.status, page.contentType, page.body.size(), page.headers));
    socket->write(page.body);
}

void MediaEndpoint::_jsonReply(QTcpSocket *socket, int status, const QByteArray &json)
{
    _reply(socket, Page{json, "application/json", status, {}});
}
