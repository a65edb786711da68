#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include "platform/Wakeup.h"

#include <chrono>
#include <memory>
#include <optional>

class QIODevice;
class QNetworkAccessManager;
class QNetworkRequest;
class TimerHandle;

// One HTTP request, awaited step by step: first the response head, then the body piece by piece as
// it arrives, so that a caller can stream it to disk or stop early. Failures below HTTP (refused,
// reset, TLS, time-outs) throw NetworkException; an HTTP error status is an ordinary response.
// Destroying the exchange cancels whatever is still open. Its time-outs run on the Clock.
class HttpExchange : public QObject
{
    Q_OBJECT

public:
    struct Timeouts
    {
        // Until the connection is up (TLS verified, or the first byte of the request sent).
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
    };

    HttpExchange(QNetworkAccessManager &manager, Timeouts timeouts);
    ~HttpExchange() override;

    // Caps what the network layer buffers ahead of the reader (0: no cap). Set before start().
    void setReadBufferSize(qint64 bytes) { _readBufferSize = bytes; }

    // Sends the request with an optional streamed body that must stay open until the exchange
    // ends; completes with the response head.
    QCoro::Task<Head> start(QNetworkRequest request, QByteArray verb, QIODevice *body = nullptr);
    QCoro::Task<Head> start(QNetworkRequest request, QByteArray verb, QByteArray body);

    // The next piece of the body, at most maxBytes; empty once the body has ended.
    QCoro::Task<QByteArray> read(qint64 maxBytes);
    QCoro::Task<QByteArray> readAll();

    // Every value of a response header, in the order received.
    QList<QByteArray> headerValues(const QByteArray &name) const;

private:
    QCoro::Task<Head> _awaitHead();
    void _watch(QNetworkReply *reply);
    void _activity();
    void _connected();
    void _armIdleTimer(std::chrono::milliseconds delay);
    void _failWith(const QString &message);
    void _throwIfFailed() const;
    bool _headArrived() const;
    bool _finished() const;

    QNetworkAccessManager &_manager;
    Timeouts _timeouts;
    qint64 _readBufferSize = 0;
    QPointer<QNetworkReply> _reply;
    std::unique_ptr<TimerHandle> _connectTimer;
    std::unique_ptr<TimerHandle> _responseTimer;
    std::unique_ptr<TimerHandle> _idleTimer;
    qint64 _lastActivityMs = 0;
    std::optional<QString> _failure;
    bool _done = false;
    Wakeup _wakeup;
};
