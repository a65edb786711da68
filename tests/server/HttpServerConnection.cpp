/*
 * Drives one request through a small state machine fed by the socket's readyRead: collect the
 * head, check it, spool the body, call the handler. _headDone separates the two reading phases,
 * and _handled ends reading for good, whether the handler was called or an error was answered.
 * Responses are written whole and followed by a close, so a connection serves a single request.
 * The object belongs to its parent but deletes itself when the socket disconnects.
 */
#include "server/HttpServerConnection.h"

#include <QDir>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>

namespace devserver {

namespace {

// Limits the head without its closing blank line; the read below allows 4 bytes more for that.
constexpr qsizetype maxHeadBytes = 64 * 1024;
constexpr qint64 readPieceBytes = 1 << 20;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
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
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    // An unlisted status still needs some phrase to form a complete status line.
    default: return "Status";
    }
}

} // namespace

HttpServerConnection::HttpServerConnection(QTcpSocket *socket, QString spoolDirectory, qint64 maxBodyBytes,
                                           Handler handler, QObject *parent)
    : QObject(parent), _socket(socket), _spoolDirectory(std::move(spoolDirectory)), _maxBodyBytes(maxBodyBytes),
      _handler(std::move(handler))
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &HttpServerConnection::_onReadable);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // Bytes that arrived before the connect above raise no new signal, so they are read here. The
    // handler can therefore run before the constructor returns.
    _onReadable();
}

// Defined here because the header only forward-declares QTemporaryFile, which unique_ptr must see
// whole to delete.
HttpServerConnection::~HttpServerConnection() = default;

QByteArray HttpServerConnection::statusLine(int status)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
}

void HttpServerConnection::respond(int status, const QByteArray &contentType, const QByteArray &body,
                                   const QList<std::pair<QByteArray, QByteArray>> &headers, BodyFraming framing)
{
    _socket->write(response(status, contentType, body, headers, framing));
    closeWhenWritten();
}

QByteArray HttpServerConnection::response(int status, const QByteArray &contentType, const QByteArray &body,
                                          const QList<std::pair<QByteArray, QByteArray>> &headers, BodyFraming framing)
{
    const bool chunked = framing == BodyFraming::chunked;
    QByteArray out = statusLine(status);
    if (!contentType.isEmpty()) {
        out += "Content-Type: " + contentType + "\r\n";
    }
    if (chunked) {
        out += "Transfer-Encoding: chunked\r\n";
    } else if (framing == BodyFraming::length) {
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    for (const auto &[name, value] : headers) {
        out += name + ": " + value + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    if (!chunked) {
        out += body;
    } else {
        constexpr qsizetype chunkBytes = 1000;
        // A body of 2500 bytes goes out as chunks of 1000, 1000 and 500, with the hexadecimal
        // sizes 3e8, 3e8 and 1f4. The first size line also carries a chunk extension, which a
        // client has to skip. An empty body yields just the closing zero chunk.
        for (qsizetype at = 0; at < body.size(); at += chunkBytes) {
            const QByteArray chunk = body.mid(at, chunkBytes);
            out += QByteArray::number(chunk.size(), 16) + (at == 0 ? ";note=first" : "") + "\r\n" + chunk + "\r\n";
        }
        out += "0\r\n\r\n";
    }
    return out;
}

void HttpServerConnection::closeWhenWritten()
{
    // Qt holds the disconnect back until the pending bytes are written, so a response just queued
    // is not cut.
    _socket->disconnectFromHost();
}

void HttpServerConnection::_onReadable()
{
    while (!_handled && _socket->bytesAvailable() > 0) {
        if (!_headDone) {
            // A buffer past the limit was answered in an earlier pass, so at least 4 bytes are
            // asked for here. The buffer never grows beyond maxHeadBytes + 4.
            _headBuffer += _socket->read(maxHeadBytes + 4 - _headBuffer.size());
            if (!_parseHead()) {
                if (_headBuffer.size() > maxHeadBytes) {
                    _handled = true;
                    respond(400, "application/json", R"({"message":"request head too large"})");
                }
                return;
            }
            continue;
        }
        // Only what has arrived: QIODevice::read allocates the whole size it is asked for, and a TLS
        // socket hands over one record (16 KiB) at a time.
        const QByteArray piece = _socket->read(std::min({readPieceBytes, _bodyRemaining, _socket->bytesAvailable()}));
        // _body is open whenever this point is reached: _parseHead sets _handled in each case that
        // leaves no body to read.
        if (_body->write(piece) != piece.size()) {
            _handled = true;
            respond(500, "application/json", R"({"message":"cannot spool the body"})");
            return;
        }
        _bodyRemaining -= piece.size();
        if (_bodyRemaining == 0) {
            _finishRequest();
        }
    }
}

// Returns false only while the blank line ending the head is still to come. True also covers a
// head that was answered with an error; _handled then stops the caller's loop.
bool HttpServerConnection::_parseHead()
{
    const qsizetype end = _headBuffer.indexOf("\r\n\r\n");
    if (end < 0) {
        return false;
    }
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    const QList<QByteArray> lines = _headBuffer.left(end).split('\n');
    const QByteArray rest = _headBuffer.mid(end + 4);
    _headBuffer.clear();
    _headDone = true;

    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
        _handled = true;
        respond(400, "application/json", R"({"message":"malformed request"})");
        return true;
    }
    _request.method = requestLine.at(0);
    _request.path = QString::fromLatin1(requestLine.at(1).split('?').first());
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            // A repeated header replaces the earlier one, and a line without a name before its
            // colon is skipped.
            _request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
    }
    // Bodies are counted by Content-Length alone, so one framed any other way has no known end
    // here.
    if (_request.headers.contains("transfer-encoding")) {
        _handled = true;
        respond(411, "application/json", R"({"message":"a body needs a Content-Length"})");
        return true;
    }
    bool ok = true;
    _request.contentLength = _request.headers.value("content-length", "0").toLongLong(&ok);
    if (!ok || _request.contentLength < 0) {
        _handled = true;
        respond(400, "application/json", R"({"message":"malformed Content-Length"})");
        return true;
    }
    // Comes before the interim 100 response, so a client that waits for it is refused without
    // sending its body.
    if (_request.contentLength > _maxBodyBytes) {
        _handled = true;
        respond(413, "application/json", R"({"message":"upload too large"})");
        return true;
    }
    _bodyRemaining = _request.contentLength;
    // Such a client holds its body back until this arrives. The extra line break is the blank line
    // that ends the interim response.
    if (_bodyRemaining > 0 && _request.headers.value("expect").toLower() == "100-continue") {
        _socket->write(statusLine(100) + "\r\n");
    }
    if (_bodyRemaining == 0) {
        _finishRequest();
        return true;
    }
    _body = std::make_unique<QTemporaryFile>(QDir(_spoolDirectory).filePath(QStringLiteral("body-XXXXXX")));
    if (!_body->open()) {
        _handled = true;
        respond(500, "application/json", R"({"message":"cannot spool the body"})");
        return true;
    }
    // Bytes of the body that came with the head.
    const QByteArray early = rest.left(_bodyRemaining);
    _body->write(early);
    // With a Content-Length of 10 and 4 bytes already read along with the head, 6 remain for
    // _onReadable.
    _bodyRemaining -= early.size();
    if (_bodyRemaining == 0) {
        _finishRequest();
    }
    return true;
}

void HttpServerConnection::_finishRequest()
{
    // Closing keeps the temporary file on disk for the handler to read by name. It is removed
    // along with this connection, so a handler that wants to keep it must rename it.
    _handled = true;
    if (_body) {
        _body->flush();
        _request.bodyFile = _body->fileName();
        _body->close();
    }
    _handler(*this, _request);
}

} // namespace devserver
