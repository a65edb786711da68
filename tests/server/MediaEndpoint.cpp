/*
 * Serves media uploads, downloads, diagnostics reports and fixed pages over TLS, and records the
 * requests it gets for a test to inspect. An accepted socket becomes an HttpServerConnection,
 * which spools the body into _storage and calls _handle; that picks a page, a forced reply or,
 * after the token check, a media operation. Uploads and addMedia both fill _media, which maps an
 * id to a file in _storage, and downloads stream from there. A configured cut-off makes downloads
 * and pages stop partway, either closing the connection or leaving it hanging.
 */
#include "server/MediaEndpoint.h"

#include "support/TestTls.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslServer>
#include <QSslSocket>
#include <QUuid>

namespace devserver {

namespace {

constexpr qint64 streamChunkBytes = 256 * 1024;
// Refilling stops at this many queued bytes; one more chunk may be added just below the mark, so
// the queue can exceed it by up to a chunk.
constexpr qint64 socketHighWater = 1024 * 1024;

QByteArray jsonError(const char *key, const char *text)
{
    return QJsonDocument(QJsonObject{{QLatin1String(key), QLatin1String(text)}}).toJson(QJsonDocument::Compact);
}

// A file that cannot be opened reads the same as an empty one.
QByteArray readWhole(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Streams a file to a socket as the socket drains, so a download never sits whole in memory.
// Stops after `limit` bytes and then runs `whenDone`.
class FileStreamer : public QObject
{
public:
    // As a child of the socket the streamer goes away with it when a client leaves mid-download. A
    // file that fails to open gives no bytes, so the first pump ends the stream and runs whenDone.
    FileStreamer(QTcpSocket *socket, const QString &path, qint64 limit, std::function<void()> whenDone)
        : QObject(socket), _socket(socket), _file(path), _remaining(limit), _whenDone(std::move(whenDone))
    {
        _file.open(QIODevice::ReadOnly);
        connect(socket, &QTcpSocket::bytesWritten, this, &FileStreamer::_pump);
        if (auto *tls = qobject_cast<QSslSocket *>(socket)) {
            // On TLS, data moves from a plain buffer into an encrypted one before it reaches the
            // network. The queue counts both, so the draining of the second must wake the pump
            // too.
            connect(tls, &QSslSocket::encryptedBytesWritten, this, &FileStreamer::_pump);
        }
    }

    void start() { _pump(); }

private:
    qint64 _queued() const
    {
        const auto *tls = qobject_cast<const QSslSocket *>(_socket);
        return _socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
    }

    // Tops the queue up and returns; the socket's signals call it again as bytes leave. An empty
    // read ends the stream early, for instance when the file is shorter than the limit.
    void _pump()
    {
        while (_remaining > 0 && _queued() < socketHighWater) {
            const QByteArray chunk = _file.read(std::min(streamChunkBytes, _remaining));
            if (chunk.isEmpty()) {
                _remaining = 0;
                break;
            }
            _remaining -= chunk.size();
            _socket->write(chunk);
        }
        if (_remaining == 0) {
            // deleteLater acts only back in the event loop, and bytes still queued would signal
            // until then. Without the disconnect, whenDone could run twice.
            _socket->disconnect(this);
            _whenDone();
            deleteLater();
        }
    }

    QTcpSocket *_socket;
    QFile _file;
    qint64 _remaining;
    std::function<void()> _whenDone;
};

} // namespace

HttpServerConnection::BodyFraming MediaEndpoint::Page::framing() const
{
    using Framing = HttpServerConnection::BodyFraming;
    // endsAtClose wins when both flags are set.
    return endsAtClose ? Framing::untilClose : chunked ? Framing::chunked : Framing::length;
}

MediaEndpoint::MediaEndpoint(TokenValidator validator, QObject *parent)
    : QObject(parent), _validator(std::move(validator))
{
}

MediaEndpoint::~MediaEndpoint() = default;

// Returns the port in use, or 0 when listening fails. Passing port 0 lets the system choose a free
// one, which is why the port is read back from the server.
quint16 MediaEndpoint::listenTls(quint16 port, const QHostAddress &address)
{
    _server = std::make_unique<QSslServer>();
    _server->setSslConfiguration(TestTls::serverConfiguration());
    // QSslServer announces a connection before its handshake; it is ready when it is pending.
    connect(_server.get(), &QSslServer::pendingConnectionAvailable, this, &MediaEndpoint::_accept);
    if (!_server->listen(address, port)) {
        _server.reset();
        return 0;
    }
    _port = _server->serverPort();
    return _port;
}

void MediaEndpoint::_accept()
{
    // Several connections may be pending for one signal, so the queue is emptied. The new objects
    // are not kept in a list: they delete themselves on disconnect, or go with this endpoint.
    while (QTcpSocket *socket = _server->nextPendingConnection()) {
        new HttpServerConnection(socket, _storage.path(), maxUploadBytes,
                                 [this](HttpServerConnection &connection, const Request &request) {
                                     _handle(connection, request);
                                 },
                                 this);
    }
}

// Names the loopback address whatever address listenTls was given, and is useful only once that
// has set _port.
QUrl MediaEndpoint::baseUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(_port);
    return url;
}

// Hands out a copy, which later changes to _media do not affect.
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
    return stored ? readWhole(stored->path) : QByteArray();
}

// The file gets a random name of its own, so an id picked by the caller never becomes part of a
// path. Adding an id again replaces its entry. A failed write ends the process, since a test could
// not go on without its media.
QString MediaEndpoint::addMedia(const QByteArray &bytes, const QByteArray &mimeType, const QString &mediaId)
{
    const QString id = mediaId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : mediaId;
    const QString path = _storage.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qFatal("media endpoint cannot store media in %s", qPrintable(path));
    }
    _media.insert(id, StoredMedia{path, mimeType, bytes.size()});
    return id;
}

void MediaEndpoint::servePage(const QString &path, Page page)
{
    _pages.insert(path, std::move(page));
}

bool MediaEndpoint::_authorized(const Request &request) const
{
    const QByteArray header = request.headers.value("authorization");
    if (!header.startsWith("Bearer ")) {
        return false;
    }
    // Skips the 7 characters of the scheme and its space. With no validator set, every token is
    // turned down.
    return _validator && _validator(QString::fromUtf8(header.mid(7)));
}

// The order of the checks decides the outcome. Recording comes first, so refused requests are
// recorded as well. Pages are served next, to any method and without a token, even when their path
// lies under /media/. A forced reply precedes the token check, so it is given to callers without a
// valid token too.
void MediaEndpoint::_handle(HttpServerConnection &connection, const Request &request)
{
    _requests.append(RecordedRequest{request.method, request.path, request.headers, request.contentLength});
    const QString &path = request.path;

    if (const auto page = _pages.constFind(path); page != _pages.cend()) {
        _servePage(connection, *page);
        return;
    }
    if (!path.startsWith(QLatin1String("/media/"))) {
        _jsonReply(connection, 404, jsonError("message", "not found"));
        return;
    }
    if (_forcedReply) {
        _reply(connection, *_forcedReply);
        return;
    }
    if (!_authorized(request)) {
        _jsonReply(connection, 401, jsonError("error", "invalid_token"));
        return;
    }

    const bool post = request.method == "POST";
    if (path == QLatin1String("/media/upload") && post) {
        _upload(connection, request);
    } else if (path == QLatin1String("/media/diagnostics") && post) {
        _diagnosticsReport(connection, request);
    } else if (request.method == "GET") {
        const QString segment = path.mid(int(qstrlen("/media/")));
        // Checked before decoding, so an encoded slash counts as part of the id, which only serves
        // as a key into _media. A GET of /media/upload lands here as well and looks for media with
        // the id "upload".
        if (segment.isEmpty() || segment.contains(QLatin1Char('/'))) {
            _jsonReply(connection, 404, jsonError("message", "not found"));
        } else {
            _download(connection, QUrl::fromPercentEncoding(segment.toUtf8()));
        }
    } else {
        _jsonReply(connection, 405, jsonError("message", "method not allowed"));
    }
}

void MediaEndpoint::_upload(HttpServerConnection &connection, const Request &request)
{
    if (request.contentLength == 0) {
        _jsonReply(connection, 400, jsonError("message", "empty upload"));
        return;
    }
    QByteArray mimeType = request.headers.value("content-type");
    if (mimeType.isEmpty()) {
        mimeType = "application/octet-stream";
    }
    // The spooled body becomes the stored media as it is.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString path = _storage.filePath(QStringLiteral("media-") + id);
    // The connection deletes its spool file by name when it goes, so the rename has to happen
    // before this handler returns. The spool directory is _storage itself, so the file is moved
    // within one directory.
    if (!QFile::rename(request.bodyFile, path)) {
        _jsonReply(connection, 500, jsonError("message", "cannot store the upload"));
        return;
    }
    _media.insert(id, StoredMedia{path, mimeType, request.contentLength});
    const QJsonObject reply{{QStringLiteral("mediaId"), id},
                            {QStringLiteral("mimeType"), QString::fromUtf8(mimeType)},
                            {QStringLiteral("fileSize"), double(request.contentLength)}};
    _jsonReply(connection, 201, QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

void MediaEndpoint::_diagnosticsReport(HttpServerConnection &connection, const Request &request)
{
    const QByteArray body = request.bodyFile.isEmpty() ? QByteArray() : readWhole(request.bodyFile);
    // An empty JSON object passes; text that does not parse gives a null document. What is kept is
    // the body as received.
    if (body.isEmpty() || QJsonDocument::fromJson(body).isNull()) {
        _jsonReply(connection, 400, jsonError("message", "malformed report"));
        return;
    }
    _diagnostics.append(body);
    const QJsonObject reply{{QStringLiteral("reportId"), QUuid::createUuid().toString(QUuid::WithoutBraces)}};
    _jsonReply(connection, 201, QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

void MediaEndpoint::_download(HttpServerConnection &connection, const QString &mediaId)
{
    const auto stored = media(mediaId);
    if (!stored) {
        _jsonReply(connection, 404, jsonError("error", "media not found"));
        return;
    }
    QTcpSocket *socket = connection.socket();
    const QByteArray length =
        _downloadsEndAtClose ? QByteArray() : "Content-Length: " + QByteArray::number(stored->size) + "\r\n";
    socket->write(HttpServerConnection::statusLine(200) + "Content-Type: " + stored->mimeType + "\r\n" + length
                  + "Connection: close\r\n\r\n");
    // The header above still announces the full size. Media of 1000 bytes with a cut-off after 300
    // promises 1000, sends 300, then closes or stalls. A cut-off at or past the size changes
    // nothing.
    const qint64 limit = _downloadCutOff ? std::min(_downloadCutOff->afterBytes, stored->size) : stored->size;
    // The reference stays valid because the streamer is a child of the socket, and the socket of
    // the connection.
    std::function<void()> whenDone = [&connection] { connection.closeWhenWritten(); };
    // A limit below the size implies that a cut-off is set, so the dereference needs no check of
    // its own.
    if (limit < stored->size && !_downloadCutOff->closeConnection) {
        whenDone = [this] { ++_stalledDownloads; };
    }
    auto *streamer = new FileStreamer(socket, stored->path, limit, std::move(whenDone));
    streamer->start();
}

void MediaEndpoint::_servePage(HttpServerConnection &connection, const Page &page)
{
    if (!_downloadCutOff) {
        _reply(connection, page);
        return;
    }
    const QByteArray whole =
        HttpServerConnection::response(page.status, page.contentType, page.body, page.headers, page.framing());
    // Counts from the end of the head and includes chunk framing. With an 80-byte head and a
    // cut-off after 100, 180 bytes go out; in a chunked page, 16 of those 100 are the first
    // chunk's size line.
    const qsizetype limit = whole.indexOf("\r\n\r\n") + 4 + _downloadCutOff->afterBytes;
    connection.socket()->write(whole.left(limit));
    if (limit < whole.size() && !_downloadCutOff->closeConnection) {
        // The connection is left open with its response unfinished, and the counter tells a test
        // that this point was reached.
        ++_stalledDownloads;
    } else {
        connection.closeWhenWritten();
    }
}

void MediaEndpoint::_reply(HttpServerConnection &connection, const Page &page)
{
    connection.respond(page.status, page.contentType, page.body, page.headers, page.framing());
}

void MediaEndpoint::_jsonReply(HttpServerConnection &connection, int status, const QByteArray &json)
{
    connection.respond(status, "application/json", json);
}

} // namespace devserver
