#include "platform/HttpExchange.h"

#include "platform/Clock.h"
#include "platform/NetworkException.h"
#include "platform/TimerHandle.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace {

// The codes the network layer gives for an HTTP error status: the response itself is fine.
bool isStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

QString describeTransportError(QNetworkReply::NetworkError error, const QString &detail)
{
    QString kind;
    switch (error) {
    case QNetworkReply::ConnectionRefusedError: kind = QStringLiteral("Connection refused"); break;
    case QNetworkReply::RemoteHostClosedError: kind = QStringLiteral("Connection closed by the server"); break;
    case QNetworkReply::HostNotFoundError: kind = QStringLiteral("Host not found"); break;
    case QNetworkReply::TimeoutError: kind = QStringLiteral("Connection timed out"); break;
    case QNetworkReply::SslHandshakeFailedError: kind = QStringLiteral("TLS handshake failed"); break;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: kind = QStringLiteral("Connection reset"); break;
    default: kind = QStringLiteral("Network error"); break;
    }
    return detail.isEmpty() ? kind : kind + QStringLiteral(": ") + detail;
}

} // namespace

HttpExchange::HttpExchange(QNetworkAccessManager &manager, Timeouts timeouts)
    : _manager(manager), _timeouts(timeouts)
{
}

HttpExchange::~HttpExchange()
{
    if (_reply) {
        _reply->disconnect(this);
        if (!_reply->isFinished()) {
            _reply->abort();
        }
        _reply->deleteLater();
    }
}

QCoro::Task<HttpExchange::Head> HttpExchange::start(QNetworkRequest request, QByteArray verb, QIODevice *body)
{
    _watch(_manager.sendCustomRequest(request, verb, body));
    return _awaitHead();
}

QCoro::Task<HttpExchange::Head> HttpExchange::start(QNetworkRequest request, QByteArray verb, QByteArray body)
{
    _watch(_manager.sendCustomRequest(request, verb, body));
    return _awaitHead();
}

void HttpExchange::_watch(QNetworkReply *reply)
{
    _reply = reply;
    reply->setReadBufferSize(_readBufferSize);
    _lastActivityMs = Clock::instance().nowMs();
    connect(reply, &QNetworkReply::encrypted, this, &HttpExchange::_connected);
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
        if (sent > 0) {
            _connected();
        }
        _activity();
    });
    connect(reply, &QNetworkReply::requestSent, this, [this] {
        _connected();
        _activity();
        if (_timeouts.response.count() > 0 && !_headArrived()) {
            _responseTimer = Clock::instance().schedule(_timeouts.response, [this] {
                _failWith(QStringLiteral("Connection timed out: no response"));
            });
        }
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        _connected();
        _responseTimer.reset();
        _activity();
        _wakeup.notify();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, &HttpExchange::_activity);
    connect(reply, &QNetworkReply::readyRead, this, [this] { _wakeup.notify(); });
    connect(reply, &QNetworkReply::finished, this, [this] {
        _done = true;
        _connectTimer.reset();
        _responseTimer.reset();
        _idleTimer.reset();
        _wakeup.notify();
    });

    if (_timeouts.connect.count() > 0) {
        _connectTimer = Clock::instance().schedule(_timeouts.connect, [this] {
            _failWith(QStringLiteral("Connection timed out"));
        });
    }
    if (_timeouts.idle.count() > 0) {
        _armIdleTimer(_timeouts.idle);
    }
}

QCoro::Task<HttpExchange::Head> HttpExchange::_awaitHead()
{
    while (!_headArrived() && !_finished()) {
        co_await _wakeup.wait();
    }
    _throwIfFailed();
    if (!_headArrived()) {
        throw NetworkException(describeTransportError(_reply->error(), _reply->errorString()));
    }
    Head head;
    head.status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    head.contentType = _reply->rawHeader("content-type");
    bool ok = false;
    const qint64 length = _reply->rawHeader("content-length").trimmed().toLongLong(&ok);
    head.contentLength = ok && length >= 0 ? length : -1;
    co_return head;
}

QCoro::Task<QByteArray> HttpExchange::read(qint64 maxBytes)
{
    while (!_failure && _reply && _reply->bytesAvailable() == 0 && !_finished()) {
        co_await _wakeup.wait();
    }
    _throwIfFailed();
    if (_reply && _reply->bytesAvailable() > 0) {
        co_return _reply->read(maxBytes);
    }
    if (_reply && _reply->error() != QNetworkReply::NoError && !(_headArrived() && isStatusError(_reply->error()))) {
        throw NetworkException(describeTransportError(_reply->error(), _reply->errorString()));
    }
    co_return QByteArray();
}

QCoro::Task<QByteArray> HttpExchange::readAll()
{
    QByteArray body;
    for (;;) {
        const QByteArray piece = co_await read(1 << 20);
        if (piece.isEmpty()) {
            co_return body;
        }
        body += piece;
    }
}

QList<QByteArray> HttpExchange::headerValues(const QByteArray &name) const
{
    QList<QByteArray> values;
    if (_reply) {
        for (const auto &[key, value] : _reply->rawHeaderPairs()) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) {
                values.append(value);
            }
        }
    }
    return values;
}

bool HttpExchange::_headArrived() const
{
    return _reply && _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

bool HttpExchange::_finished() const
{
    return _done || _failure || !_reply;
}

void HttpExchange::_throwIfFailed() const
{
    if (_failure) {
        throw NetworkException(*_failure);
    }
}

void HttpExchange::_activity()
{
    _lastActivityMs = Clock::instance().nowMs();
}

void HttpExchange::_connected()
{
    _connectTimer.reset();
}

void HttpExchange::_armIdleTimer(std::chrono::milliseconds delay)
{
    // One timer for the whole exchange: when it fires early because bytes moved meanwhile, it is
    // set again for the rest of the idle period.
    _idleTimer = Clock::instance().schedule(delay, [this] {
        const qint64 idleFor = Clock::instance().nowMs() - _lastActivityMs;
        const qint64 left = _timeouts.idle.count() - idleFor;
        if (left > 0) {
            _armIdleTimer(std::chrono::milliseconds(left));
        } else {
            _failWith(QStringLiteral("Connection timed out: transfer stalled"));
        }
    });
}

void HttpExchange::_failWith(const QString &message)
{
    if (_failure || _done) {
        return;
    }
    _failure = message;
    if (_reply) {
        QPointer<QNetworkReply> reply = _reply;
        // Aborting from inside a Clock callback would re-enter the reply; do it from the event loop.
        QMetaObject::invokeMethod(this, [reply] {
            if (reply && !reply->isFinished()) {
                reply->abort();
            }
        }, Qt::QueuedConnection);
    }
    _wakeup.notify();
}
