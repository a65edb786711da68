/*
 * Runs one signalling connection from the join address to its loss or close. open() builds the
 * URL, wires the socket and waits for the connection; _onMessage() then parses each binary frame,
 * uses pongs and refreshed tokens itself and publishes the rest. The join response starts the ping
 * timer, and each ping may arm a deadline that a pong clears. Failures after opening meet in
 * _lose(), which reports once, while close() ends everything silently. Neither _closed nor
 * _wasLost is ever reset, so an instance serves a single open().
 */
#include "calls/group/MediaRoomSignalling.h"

#include "calls/group/MediaRoomException.h"
#include "platform/Clock.h"
#include "platform/Completer.h"
#include "platform/Log.h"

#include <QHostAddress>
#include <QNetworkRequest>
#include <QPointer>
#include <QWebSocket>

namespace {

// The program's version, as the client names itself to the server.
constexpr const char *clientVersion = "0.2.0";

bool isLoopback(const QString &host)
{
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

} // namespace

MediaRoomSignalling::MediaRoomSignalling(QSslConfiguration tls, QObject *parent)
    : QObject(parent), _tls(std::move(tls))
{}

MediaRoomSignalling::~MediaRoomSignalling()
{
    close();
}

QUrl MediaRoomSignalling::joinUrl(const QString &mediaUrl, const QString &token)
{
    QUrl url(mediaUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("ws")) {
        url.setScheme(QStringLiteral("ws"));
    } else if (scheme == QStringLiteral("https") || scheme == QStringLiteral("wss")) {
        url.setScheme(QStringLiteral("wss"));
    } else {
        // Any other scheme becomes an empty URL, which the check below turns into the same
        // exception as a missing host.
        url = QUrl();
    }
    if (!url.isValid() || url.host().isEmpty()) {
        throw MediaRoomException(QStringLiteral("Invalid media server address"));
    }
    // The access token travels in the query: unencrypted only where it never leaves this machine.
    if (url.scheme() == QStringLiteral("ws") && !isLoopback(url.host())) {
        throw MediaRoomException(QStringLiteral("Media server address must start with wss:// or https://"));
    }
    QString path = url.path();
    // Trailing slashes go first so that none doubles up: "/base//" becomes "/base/rtc", and an
    // empty path becomes "/rtc".
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    url.setPath(path + QStringLiteral("/rtc"));
    const QList<std::pair<QString, QString>> items{
        {QStringLiteral("access_token"), token},
        {QStringLiteral("auto_subscribe"), QStringLiteral("1")},
        {QStringLiteral("protocol"), QString::number(protocolVersion)},
        {QStringLiteral("sdk"), QString::fromLatin1(sdkName)},
        {QStringLiteral("version"), QString::fromLatin1(clientVersion)},
    };
    QStringList query;
    for (const auto &[name, value] : items) {
        // Values are encoded here so that a character such as "&" or "+" cannot split or alter a
        // parameter: "a+b" is sent as "a%2Bb". The result replaces any query the media address
        // had.
        query.append(name + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    }
    url.setQuery(query.join(QLatin1Char('&')), QUrl::StrictMode);
    url.setFragment(QString());
    return url;
}

// The strings are taken by value because a coroutine's reference parameters could dangle once it
// suspends.
QCoro::Task<> MediaRoomSignalling::open(QString mediaUrl, QString token)
{
    // Comes first, so a bad address throws before a socket exists or the token is stored.
    const QUrl url = joinUrl(mediaUrl, token);
    _token = token;
    _socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    _socket->setSslConfiguration(_tls);
    // Messages are handled from the start: the server answers the moment the socket is open, before
    // the caller resumes.
    connect(_socket, &QWebSocket::binaryMessageReceived, this, &MediaRoomSignalling::_onMessage);
    connect(_socket, &QWebSocket::textMessageReceived, this,
            [this] { _lose(QStringLiteral("Media server sent a text message")); });
    // Completes with nullopt on success and with the error text on failure.
    Completer<std::optional<QString>> opened;
    // Held so that a close meanwhile ends the wait too.
    _opening = opened;
    connect(_socket, &QWebSocket::connected, this, [this, opened]() mutable {
        _opened = true;
        opened.complete(std::nullopt);
    });
    connect(_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, opened]() mutable {
        // Once the socket is open, errors are left to the disconnected handler, which reports the
        // loss.
        if (!_opened) {
            opened.complete(_socket->errorString());
        }
    });
    connect(_socket, &QWebSocket::disconnected, this, [this, opened]() mutable {
        if (!_opened) {
            opened.complete(_socket->errorString());
        } else {
            _lose(QStringLiteral("Media server connection lost: ") + _socket->errorString());
        }
    });
    _socket->open(QNetworkRequest(url));

    // The object may be destroyed during the wait, so members are touched afterwards only if this
    // pointer still holds.
    QPointer<MediaRoomSignalling> self(this);
    const std::optional<QString> failure = co_await opened;
    if (self) {
        _opening.reset();
    }
    // Checked before failure, because close() completes the wait with a text of its own that would
    // otherwise be reported as a failed connection.
    if (!self || _closed) {
        throw MediaRoomException(QStringLiteral("Media server connection closed"));
    }
    if (failure) {
        close();
        throw MediaRoomException(QStringLiteral("Media server connection failed: ") + *failure);
    }
}

bool MediaRoomSignalling::isOpen() const
{
    return _socket && !_closed && !_wasLost && _socket->state() == QAbstractSocket::ConnectedState;
}

void MediaRoomSignalling::send(const livekit::SignalRequest &request)
{
    // A request made while the connection is not open is dropped, and the caller is not told.
    if (isOpen()) {
        _socket->sendBinaryMessage(QByteArray::fromStdString(request.SerializeAsString()));
    }
}

void MediaRoomSignalling::close()
{
    // Set first, so that _lose() does nothing from here on. The exchanges below empty the members,
    // which makes a second close() harmless.
    _closed = true;
    _pingTimer.reset();
    _pongDeadline.reset();
    if (auto opening = std::exchange(_opening, std::nullopt)) {
        opening->complete(QStringLiteral("closed"));
    }
    if (QWebSocket *socket = std::exchange(_socket, nullptr)) {
        // Disconnected before the abort, so the socket's own disconnected signal no longer reaches
        // this object. deleteLater() lets close() run from within one of the socket's signals.
        socket->disconnect(this);
        // What was sent last (a leave request) goes out if the socket takes it now; nothing waits.
        socket->flush();
        socket->abort();
        socket->deleteLater();
    }
}

void MediaRoomSignalling::_onMessage(const QByteArray &frame)
{
    livekit::SignalResponse response;
    if (!response.ParseFromArray(frame.constData(), int(frame.size()))) {
        _lose(QStringLiteral("Media server sent an unreadable message"));
        return;
    }
    switch (response.message_case()) {
    case livekit::SignalResponse::kPongResp:
        // The pong carries a ping's timestamp: sent at 10000 and answered at 10045 gives 45 ms,
        // which the next ping reports as its rtt.
        _roundTripMs = Clock::instance().nowMs() - response.pong_resp().last_ping_timestamp();
        _pongDeadline.reset();
        return;
    case livekit::SignalResponse::kPong:
        _pongDeadline.reset();
        return;
    case livekit::SignalResponse::kRefreshToken:
        _token = QString::fromStdString(response.refresh_token());
        return;
    case livekit::SignalResponse::kJoin:
        // Started before the join is published, so a listener that closes the connection on it
        // also stops the timer.
        _startPings(response.join());
        break;
    default:
        break;
    }
    _responses.publish(response);
}

void MediaRoomSignalling::_startPings(const livekit::JoinResponse &join)
{
    // Negative values count as 0. An interval of 0 means no pings and so no deadline; a timeout of
    // 0 means pings without a deadline.
    _pingInterval = std::chrono::seconds(std::max(0, join.ping_interval()));
    _pingTimeout = std::chrono::seconds(std::max(0, join.ping_timeout()));
    if (_pingInterval.count() > 0) {
        _pingTimer = Clock::instance().schedule(_pingInterval, [this] { _ping(); });
    }
}

void MediaRoomSignalling::_ping()
{
    _pingTimer = Clock::instance().schedule(_pingInterval, [this] { _ping(); });
    livekit::SignalRequest request;
    request.mutable_ping_req()->set_timestamp(Clock::instance().nowMs());
    request.mutable_ping_req()->set_rtt(_roundTripMs);
    send(request);
    // A running deadline is not moved, so it counts from the first unanswered ping. With an
    // interval of 5 s and a timeout of 15 s, the ping at 5 s sets it to 20 s and those at 10 s and
    // 15 s leave it; renewing it each time would keep it from ever firing.
    if (!_pongDeadline && _pingTimeout.count() > 0) {
        _pongDeadline = Clock::instance().schedule(
            _pingTimeout, [this] { _lose(QStringLiteral("Media server stopped answering pings")); });
    }
}

void MediaRoomSignalling::_lose(const QString &reason)
{
    // Only the first reason counts; later ones, and any after close(), are dropped.
    if (_closed || _wasLost) {
        return;
    }
    _wasLost = true;
    _pingTimer.reset();
    _pongDeadline.reset();
    qCInfo(logGroupCall).noquote() << logLine(QStringLiteral("signalling lost"), {{QStringLiteral("reason"), reason}});
    if (_socket) {
        _socket->disconnect(this);
        _socket->abort();
    }
    // Published last, when the timers are stopped and isOpen() already says false.
    _lost.publish(reason);
}
