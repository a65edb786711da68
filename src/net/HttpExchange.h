#pragma once

#include "net/HttpRequest.h"
#include "platform/Wakeup.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class QIODevice;
class QSslSocket;
class TimerHandle;

// One HTTP/1.1 request on a connection of its own, awaited step by step: first the response head,
// then the body piece by piece as it arrives, so that a caller can stream it to disk or stop early.
// Request bodies are sent as the connection drains, never queued whole. Failures below HTTP
// (refused, reset, TLS, time-outs, a malformed response) throw SocketException; an HTTP error
// status is an ordinary response, and a body beyond the cap given to readAll throws
// FormatException. Destroying the exchange closes the connection. Its time-outs run on the Clock.
class HttpExchange : public QObject
{
    Q_OBJECT

public:
    struct Timeouts
    {
        // Until the connection is up (and TLS verified).
        std::chrono::milliseconds connect{0};
        // From the end of the request until the response head.
        std::chrono::milliseconds response{0};
        // No byte moving in either direction while the exchange runs.
        std::chrono::milliseconds idle{0};
    };

    struct Head
    {
        int status = 0;
        QByteArray contentType;
        // -1 when the response gives none.
        qint64 contentLength = -1;
        // Neither a length nor chunks: the body ends when the server closes the connection, so a
        // connection cut short cannot be told from the end of the body. (Qt does not say whether
        // TLS was closed properly.)
        bool endsAtClose = false;
    };

    explicit HttpExchange(Timeouts timeouts);
    ~HttpExchange() override;

    // Sends the request with an optional body device that must stay open until the exchange ends;
    // completes with the response head.
    QCoro::Task<Head> start(HttpRequest request, QIODevice *body = nullptr);
    QCoro::Task<Head> start(HttpRequest request, QByteArray body);

    // The next piece of the body, at most maxBytes; empty once the body has ended.
    QCoro::Task<QByteArray> read(qint64 maxBytes);
    // The whole body, which must hold at most maxBytes: a longer one throws FormatException as
    // soon as its length or its bytes show it.
    QCoro::Task<QByteArray> readAll(qint64 maxBytes);

    // Every value of a response header, in the order received.
    QList<QByteArray> headerValues(const QByteArray &name) const;

private:
    enum class BodyMode {
        none,
        length,
        chunked,
        untilClose,
    };

    void _open(const HttpRequest &request);
    QCoro::Task<Head> _awaitHead();
    void _sendRequest();
    void _pumpBody();
    void _onReadable();
    bool _parseHead();
    // Moves decoded body bytes from the raw buffer into the body buffer; false on a framing error.
    bool _decodeBody();
    bool _bodyComplete() const;
    void _activity();
    void _armIdleTimer(std::chrono::milliseconds delay);
    void _failWith(const QString &message);
    void _throwIfFailed() const;

    Timeouts _timeouts;
    std::unique_ptr<QSslSocket> _socket;
    QByteArray _requestHead;
    QIODevice *_body = nullptr;
    QByteArray _sendBuffer;
    std::unique_ptr<QIODevice> _ownedBody;
    bool _headSent = false;
    bool _requestSent = false;
    bool _pumping = false;
    bool _headRequest = false;

    QByteArray _raw;
    std::optional<Head> _head;
    QList<std::pair<QByteArray, QByteArray>> _headers;
    BodyMode _bodyMode = BodyMode::none;
    qint64 _bodyRemaining = 0;
    // Inside a chunked body: bytes left of the current chunk, or -1 while a size line is due.
    qint64 _chunkRemaining = -1;
    bool _chunkedDone = false;
    QByteArray _bodyBuffer;
    bool _closed = false;

    std::unique_ptr<TimerHandle> _connectTimer;
    std::unique_ptr<TimerHandle> _responseTimer;
    std::unique_ptr<TimerHandle> _idleTimer;
    qint64 _lastActivityMs = 0;
    std::optional<QString> _failure;
    Wakeup _wakeup;
};
