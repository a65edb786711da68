#include "net/HttpExchange.h"

#include "net/SocketException.h"
#include "platform/Clock.h"
#include "platform/FormatException.h"
#include "platform/TimerHandle.h"

#include <QBuffer>
#include <QSslSocket>

namespace {

// Decrypted bytes the socket may hold ahead of the reader, and raw bytes this exchange takes from
// it at a time: together they bound what a transfer keeps in memory.
constexpr qint64 socketBufferBytes = 1 << 20;
// Pieces stay below the allocator's mmap threshold, so that moving a large body does not fault in
// fresh pages for every piece.
constexpr qint64 rawPieceBytes = 64 * 1024;
// A request body goes out in pieces, with at most this much queued on the socket.
constexpr qint64 sendPieceBytes = 64 * 1024;
constexpr qint64 sendHighWater = 4 << 20;
constexpr qsizetype maxHeadBytes = 64 * 1024;
constexpr qsizetype maxChunkLineBytes = 1024;

const QString malformedResponse = QStringLiteral("Network error: malformed HTTP response");

QString describeSocketError(QAbstractSocket::SocketError error, const QString &detail)
{
    QString kind;
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        kind = QStringLiteral("Connection refused");
        break;
    case QAbstractSocket::RemoteHostClosedError:
        kind = QStringLiteral("Connection closed by the server");
        break;
    case QAbstractSocket::HostNotFoundError:
        kind = QStringLiteral("Host not found");
        break;
    case QAbstractSocket::SocketTimeoutError:
        kind = QStringLiteral("Connection timed out");
        break;
    case QAbstractSocket::SslHandshakeFailedError:
        kind = QStringLiteral("TLS handshake failed");
        break;
    default:
        kind = QStringLiteral("Network error");
        break;
    }
    return detail.isEmpty() ? kind : kind + QStringLiteral(": ") + detail;
}

QByteArray hostHeader(const QUrl &url, bool https)
{
    QString host = url.host(QUrl::FullyEncoded);
    if (host.contains(QLatin1Char(':'))) {
        host = QLatin1Char('[') + host + QLatin1Char(']');
    }
    if (url.port() != -1 && url.port() != (https ? 443 : 80)) {
        host += QLatin1Char(':') + QString::number(url.port());
    }
    return host.toUtf8();
}

bool isSafeHeaderText(const QByteArray &text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

} // namespace

HttpExchange::HttpExchange(Timeouts timeouts) : _timeouts(timeouts) {}

HttpExchange::~HttpExchange()
{
    if (_socket) {
        _socket->disconnect(this);
        _socket->abort();
    }
}

QCoro::Task<HttpExchange::Head> HttpExchange::start(HttpRequest request, QIODevice *body)
{
    _body = body;
    _open(request);
    return _awaitHead();
}

QCoro::Task<HttpExchange::Head> HttpExchange::start(HttpRequest request, QByteArray body)
{
    if (!body.isEmpty()) {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(body);
        buffer->open(QIODevice::ReadOnly);
        _body = buffer.get();
        _ownedBody = std::move(buffer);
    }
    _open(request);
    return _awaitHead();
}

void HttpExchange::_open(const HttpRequest &request)
{
    const QString scheme = request.url.scheme().toLower();
    const bool https = scheme == QLatin1String("https");
    if (!https && scheme != QLatin1String("http")) {
        _failWith(QStringLiteral("Network error: not an http or https address"));
        return;
    }
    _headRequest = request.method == "HEAD";

    QByteArray target = request.url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty()) {
        target = "/";
    }
    if (request.url.hasQuery()) {
        target += '?' + request.url.query(QUrl::FullyEncoded).toUtf8();
    }
    QByteArray head = request.method + ' ' + target + " HTTP/1.1\r\nHost: " + hostHeader(request.url, https) + "\r\n";
    for (const auto &[name, value] : request.headers) {
        // A value with a line break would smuggle headers of its own into the request.
        if (!isSafeHeaderText(name) || !isSafeHeaderText(value)) {
            _failWith(QStringLiteral("Network error: a request header holds a line break"));
            return;
        }
        head += name + ": " + value + "\r\n";
    }
    if (_body) {
        head += "Content-Length: " + QByteArray::number(_body->size() - _body->pos()) + "\r\n";
    } else if (request.method != "GET" && !_headRequest) {
        head += "Content-Length: 0\r\n";
    }
    head += "Connection: close\r\n\r\n";
    _requestHead = head;

    _socket = std::make_unique<QSslSocket>();
    _socket->setReadBufferSize(socketBufferBytes);
    QSslSocket *socket = _socket.get();
    connect(socket, &QSslSocket::connected, this, [this, https] {
        _activity();
        if (!https) {
            _sendRequest();
        }
    });
    connect(socket, &QSslSocket::encrypted, this, &HttpExchange::_sendRequest);
    // Over TLS, bytesWritten only says that bytes were encrypted; the network has taken them when
    // encryptedBytesWritten comes.
    connect(socket, &QSslSocket::bytesWritten, this, [this] {
        _activity();
        _pumpBody();
    });
    connect(socket, &QSslSocket::encryptedBytesWritten, this, [this] {
        _activity();
        _pumpBody();
    });
    connect(socket, &QSslSocket::readyRead, this, [this] {
        _activity();
        _wakeup.notify();
    });
    connect(socket, &QSslSocket::disconnected, this, [this] {
        _closed = true;
        _wakeup.notify();
    });
    connect(socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError) {
            _closed = true;
            _wakeup.notify();
        } else {
            _failWith(describeSocketError(error, _socket->errorString()));
        }
    });
    connect(socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
        QStringList texts;
        for (const QSslError &error : errors) {
            texts << error.errorString();
        }
        _failWith(QStringLiteral("TLS handshake failed: ") + texts.join(QStringLiteral("; ")));
    });

    _lastActivityMs = Clock::instance().nowMs();
    if (_timeouts.connect.count() > 0) {
        _connectTimer = Clock::instance().schedule(_timeouts.connect,
                                                   [this] { _failWith(QStringLiteral("Connection timed out")); });
    }
    if (_timeouts.idle.count() > 0) {
        _armIdleTimer(_timeouts.idle);
    }

    const QString host = request.url.host(QUrl::FullyEncoded);
    const QString connectHost = request.connectTo ? request.connectTo->toString() : host;
    const quint16 port = quint16(request.url.port(https ? 443 : 80));
    if (https) {
        socket->setSslConfiguration(request.tls);
        socket->connectToHostEncrypted(connectHost, port, host);
    } else {
        socket->connectToHost(connectHost, port);
    }
}

void HttpExchange::_sendRequest()
{
    _connectTimer.reset();
    _activity();
    if (_failure || !_socket || _headSent) {
        return;
    }
    _headSent = true;
    _socket->write(std::exchange(_requestHead, QByteArray()));
    _pumpBody();
}

void HttpExchange::_pumpBody()
{
    // flush() below reports written bytes at once, which calls back in here.
    if (_requestSent || _failure || !_socket || !_headSent || _pumping) {
        return;
    }
    _pumping = true;
    // Each piece is encrypted and handed to the network at once (flush): TLS would otherwise
    // encrypt all that waits in one go, into a buffer that grows with it. What the network has
    // not taken yet stays bounded.
    _sendBuffer.resize(sendPieceBytes);
    while (_body && _socket->bytesToWrite() + _socket->encryptedBytesToWrite() < sendHighWater) {
        const qint64 got = _body->read(_sendBuffer.data(), sendPieceBytes);
        if (got <= 0) {
            if (got < 0 || !_body->atEnd()) {
                _failWith(QStringLiteral("Network error: cannot read the request body: ") + _body->errorString());
                break;
            }
            _body = nullptr;
            break;
        }
        _socket->write(_sendBuffer.constData(), got);
        _socket->flush();
    }
    _pumping = false;
    if (_body || _failure) {
        return;
    }
    _requestSent = true;
    if (_timeouts.response.count() > 0 && !_head) {
        _responseTimer = Clock::instance().schedule(
            _timeouts.response, [this] { _failWith(QStringLiteral("Connection timed out: no response")); });
    }
}

QCoro::Task<HttpExchange::Head> HttpExchange::_awaitHead()
{
    for (;;) {
        _throwIfFailed();
        if (_socket && _socket->bytesAvailable() > 0) {
            _raw += _socket->read(rawPieceBytes);
            if (_parseHead()) {
                break;
            }
            continue;
        }
        if (_closed) {
            throw SocketException(QStringLiteral("Connection closed by the server"));
        }
        co_await _wakeup.wait();
    }
    _throwIfFailed();
    // A copy: QCoro moves from a non-const lvalue handed to co_return.
    const Head head = *_head;
    co_return head;
}

bool HttpExchange::_parseHead()
{
    for (;;) {
        const qsizetype end = _raw.indexOf("\r\n\r\n");
        if (end < 0) {
            if (_raw.size() > maxHeadBytes) {
                _failWith(malformedResponse);
            }
            return false;
        }
        const QList<QByteArray> lines = _raw.left(end).split('\n');
        _raw.remove(0, end + 4);

        const QByteArray statusLine = lines.first().trimmed();
        const QList<QByteArray> parts = statusLine.split(' ');
        bool ok = false;
        const int status = parts.size() >= 2 ? parts.at(1).toInt(&ok) : 0;
        if (!statusLine.startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
            _failWith(malformedResponse);
            return false;
        }
        if (status >= 100 && status < 200) {
            continue; // an interim response; the real one follows
        }

        _headers.clear();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                _failWith(malformedResponse);
                return false;
            }
            _headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
        }

        Head head;
        head.status = status;
        head.contentType = headerValues("content-type").value(0);
        const QList<QByteArray> lengths = headerValues("content-length");
        const bool chunked = headerValues("transfer-encoding").join(',').toLower().contains("chunked");
        if (_headRequest || status == 204 || status == 304) {
            _bodyMode = BodyMode::none;
        } else if (chunked) {
            _bodyMode = BodyMode::chunked;
        } else if (!lengths.isEmpty()) {
            bool valid = false;
            const qint64 length = lengths.first().toLongLong(&valid);
            if (!valid || length < 0 || std::any_of(lengths.cbegin(), lengths.cend(), [&](const QByteArray &other) {
                    return other != lengths.first();
                })) {
                _failWith(malformedResponse);
                return false;
            }
            _bodyMode = BodyMode::length;
            _bodyRemaining = length;
            head.contentLength = length;
        } else {
            _bodyMode = BodyMode::untilClose;
            head.endsAtClose = true;
        }
        _responseTimer.reset();
        _head = head;
        return true;
    }
}

QCoro::Task<QByteArray> HttpExchange::read(qint64 maxBytes)
{
    for (;;) {
        _throwIfFailed();
        if (!_decodeBody()) {
            _failWith(malformedResponse);
            continue;
        }
        if (!_bodyBuffer.isEmpty()) {
            _activity();
            if (_bodyBuffer.size() <= maxBytes) {
                co_return std::exchange(_bodyBuffer, QByteArray());
            }
            const QByteArray piece = _bodyBuffer.left(maxBytes);
            _bodyBuffer.remove(0, maxBytes);
            co_return piece;
        }
        if (_bodyComplete()) {
            _idleTimer.reset();
            co_return QByteArray();
        }
        if (_socket && _socket->bytesAvailable() > 0) {
            _raw += _socket->read(rawPieceBytes);
            continue;
        }
        if (_closed) {
            throw SocketException(QStringLiteral("Connection closed by the server before the response was complete"));
        }
        co_await _wakeup.wait();
    }
}

QCoro::Task<QByteArray> HttpExchange::readAll(qint64 maxBytes)
{
    const auto tooLarge = [maxBytes] {
        return FormatException(QStringLiteral("HTTP response body larger than %1 bytes").arg(maxBytes));
    };
    if (_head && _head->contentLength > maxBytes) {
        throw tooLarge();
    }
    QByteArray body;
    for (;;) {
        // One byte beyond the cap is enough to know.
        const QByteArray piece = co_await read(std::min(rawPieceBytes, maxBytes + 1 - body.size()));
        if (piece.isEmpty()) {
            co_return body;
        }
        body += piece;
        if (body.size() > maxBytes) {
            throw tooLarge();
        }
    }
}

bool HttpExchange::_decodeBody()
{
    switch (_bodyMode) {
    case BodyMode::none:
        _raw.clear();
        return true;
    case BodyMode::untilClose:
    case BodyMode::length: {
        const qint64 take = _bodyMode == BodyMode::length ? std::min<qint64>(_raw.size(), _bodyRemaining) : _raw.size();
        if (take == 0) {
            return true;
        }
        if (_bodyBuffer.isEmpty() && take == _raw.size()) {
            _bodyBuffer.swap(_raw);
        } else {
            _bodyBuffer += _raw.left(take);
            _raw.remove(0, take);
        }
        if (_bodyMode == BodyMode::length) {
            _bodyRemaining -= take;
        }
        return true;
    }
    case BodyMode::chunked:
        while (!_chunkedDone && !_raw.isEmpty()) {
            if (_chunkRemaining == -1) { // a size line is due
                const qsizetype end = _raw.indexOf("\r\n");
                if (end < 0) {
                    return _raw.size() <= maxChunkLineBytes;
                }
                bool ok = false;
                const qint64 size = _raw.left(end).split(';').first().trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0) {
                    return false;
                }
                _raw.remove(0, end + 2);
                // The last chunk; trailers are not read since the connection closes after the response.
                _chunkedDone = size == 0;
                _chunkRemaining = size;
            } else if (_chunkRemaining > 0) {
                const qint64 take = std::min<qint64>(_raw.size(), _chunkRemaining);
                _bodyBuffer += _raw.left(take);
                _raw.remove(0, take);
                _chunkRemaining -= take;
                if (_chunkRemaining == 0) {
                    _chunkRemaining = -2;
                }
            } else { // the line break after a chunk's data
                if (_raw.size() < 2) {
                    return true;
                }
                if (!_raw.startsWith("\r\n")) {
                    return false;
                }
                _raw.remove(0, 2);
                _chunkRemaining = -1;
            }
        }
        return true;
    }
    return true;
}

bool HttpExchange::_bodyComplete() const
{
    switch (_bodyMode) {
    case BodyMode::none:
        return true;
    case BodyMode::length:
        return _bodyRemaining == 0;
    case BodyMode::chunked:
        return _chunkedDone;
    case BodyMode::untilClose:
        return _closed && _raw.isEmpty() && (!_socket || _socket->bytesAvailable() == 0);
    }
    return true;
}

QList<QByteArray> HttpExchange::headerValues(const QByteArray &name) const
{
    QList<QByteArray> values;
    const QByteArray key = name.toLower();
    for (const auto &[header, value] : _headers) {
        if (header == key) {
            values.append(value);
        }
    }
    return values;
}

void HttpExchange::_throwIfFailed() const
{
    if (_failure) {
        throw SocketException(*_failure);
    }
}

void HttpExchange::_activity()
{
    _lastActivityMs = Clock::instance().nowMs();
}

void HttpExchange::_armIdleTimer(std::chrono::milliseconds delay)
{
    // One timer for the whole exchange: when it fires early because bytes moved meanwhile, it is
    // set again for the rest of the idle period.
    _idleTimer = Clock::instance().schedule(delay, [this] {
        if (_head && _bodyComplete()) {
            return;
        }
        const qint64 left = _timeouts.idle.count() - (Clock::instance().nowMs() - _lastActivityMs);
        if (left > 0) {
            _armIdleTimer(std::chrono::milliseconds(left));
        } else {
            _failWith(QStringLiteral("Connection timed out: transfer stalled"));
        }
    });
}

void HttpExchange::_failWith(const QString &message)
{
    if (_failure) {
        return;
    }
    _failure = message;
    _connectTimer.reset();
    _responseTimer.reset();
    // Aborting from inside a socket signal or a Clock callback would re-enter the socket; do it
    // from the event loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (_socket) {
                _socket->abort();
            }
        },
        Qt::QueuedConnection);
    _wakeup.notify();
}
