/*
 * Takes a connection from TLS to a session in a room. _acceptTls hands each socket to
 * _checkUpgrade, which waits for the whole request head, checks path, token and room, and then
 * either answers with an HTTP error or passes the socket to the WebSocket server. _acceptWebSocket
 * turns the upgraded socket into a session, creating its room on demand. When a session ends,
 * _forget drops it and, if it was the last, its room. Ending a session changes _sessions and
 * _rooms at once, so loops and iterators over them need care wherever a session may end.
 */
#include "server/mediaroom/MediaRoomServer.h"

#include "platform/Clock.h"
#include "server/HttpServerConnection.h"
#include "server/mediaroom/MediaRoom.h"
#include "server/mediaroom/MediaRoomSession.h"
#include "support/TestTls.h"

#include <QSslServer>
#include <QSslSocket>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

namespace devserver {

namespace {

// An upgrade request's head is small; anything longer is not one.
constexpr qsizetype maxHeadBytes = 16 * 1024;

void refuse(QSslSocket *socket, int status, const QString &why)
{
    socket->write(HttpServerConnection::response(status, "text/plain; charset=utf-8", why.toUtf8()));
    // Unlike abort, this closes the connection after the response has been written out.
    socket->disconnectFromHost();
}

QString tokenOf(const QUrl &url)
{
    return QUrlQuery(url).queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
}

} // namespace

// The WebSocket server runs in non-secure mode because it never listens itself: it is handed
// sockets whose TLS handshake _tls has already done.
MediaRoomServer::MediaRoomServer(MediaRoomKey key, QObject *parent)
    : QObject(parent), _key(std::move(key)), _tls(std::make_unique<QSslServer>()),
      _webSockets(std::make_unique<QWebSocketServer>(QStringLiteral("talvo-mediaroom"), QWebSocketServer::NonSecureMode))
{
    _tls->setSslConfiguration(TestTls::serverConfiguration());
    connect(_tls.get(), &QSslServer::pendingConnectionAvailable, this, &MediaRoomServer::_acceptTls);
    connect(_webSockets.get(), &QWebSocketServer::newConnection, this, &MediaRoomServer::_acceptWebSocket);
}

MediaRoomServer::~MediaRoomServer()
{
    stop();
}

quint16 MediaRoomServer::listen(quint16 port, const QHostAddress &address)
{
    if (!_tls->listen(address, port)) {
        return 0;
    }
    _address = address;
    _port = _tls->serverPort();
    return _port;
}

QString MediaRoomServer::url() const
{
    const QString host = _address.protocol() == QAbstractSocket::IPv6Protocol
        ? QLatin1Char('[') + _address.toString() + QLatin1Char(']')
        : _address.toString();
    return QStringLiteral("wss://%1:%2").arg(host).arg(_port);
}

void MediaRoomServer::_acceptTls()
{
    while (_tls->hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(_tls->nextPendingConnection());
        if (!socket) {
            continue;
        }
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { _checkUpgrade(socket); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // The request may have arrived before readyRead was connected, and then no further signal
        // would announce it.
        _checkUpgrade(socket);
    }
}

// Reads the upgrade request's head without taking it off the socket, so that the WebSocket server
// can read it again for the upgrade itself.
void MediaRoomServer::_checkUpgrade(QSslSocket *socket)
{
    // One byte above the limit tells a head that is too long from one that may still end: 16384
    // bytes without a blank line wait for more, 16385 are refused.
    const QByteArray buffered = socket->peek(maxHeadBytes + 1);
    const qsizetype headEnd = buffered.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (buffered.size() > maxHeadBytes) {
            socket->disconnect(this);
            refuse(socket, 400, QStringLiteral("request head too large"));
        }
        return;
    }
    // From here the request is decided, and more data must not run the check again. The
    // deleteLater connection has the socket itself as receiver, so it stays and cleans up after a
    // refusal.
    socket->disconnect(this);
    const QList<QByteArray> requestLine = buffered.left(buffered.indexOf("\r\n")).split(' ');
    // "GET /rtc?access_token=abc HTTP/1.1" splits into three parts, the second of which is the
    // target; its path is compared without the query.
    const QUrl target = requestLine.size() == 3 ? QUrl(QString::fromLatin1(requestLine[1])) : QUrl();
    if (requestLine.size() != 3 || requestLine[0] != "GET" || target.path() != QStringLiteral("/rtc")) {
        refuse(socket, 404, QStringLiteral("not found"));
        return;
    }
    const MediaRoomTokenCheck check = MediaRoomToken::verify(tokenOf(target), _key, Clock::instance().now());
    QString refusal = check.refusal;
    if (check.grant && _roomCheck && !_roomCheck(check.grant->room)) {
        refusal = QStringLiteral("no such room");
    }
    if (!refusal.isEmpty()) {
        ++_refused;
        refuse(socket, 401, QStringLiteral("invalid token: ") + refusal);
        return;
    }
    // The WebSocket server takes ownership of the socket, so its deletion is no longer tied to our
    // connection.
    QObject::disconnect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    _webSockets->handleConnection(socket);

}

void MediaRoomServer::_acceptWebSocket()
{
    while (QWebSocket *socket = _webSockets->nextPendingConnection()) {
        socket->setParent(this);
        if (_stalled) {
            // Kept in a list because no session will hold it, and dropConnections must still be
            // able to reach it.
            _stalledSockets.append(socket);
            connect(socket, &QWebSocket::disconnected, this, [this, socket] {
                _stalledSockets.removeAll(socket);
                socket->deleteLater();
            });
            continue;
        }
        // Checked before the upgrade; the room may have closed since.
        const MediaRoomTokenCheck check = MediaRoomToken::verify(tokenOf(socket->requestUrl()), _key, Clock::instance().now());
        if (!check.grant) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The same identity again replaces the earlier participant, as the media server does.
        if (auto it = _rooms.find(check.grant->room); it != _rooms.end()) {
            // Removing the earlier participant runs _forget before it returns, which erases the
            // room if nobody else is in it. So the iterator is not used again, and _roomNamed
            // looks the room up afresh below.
            if (MediaRoomSession *earlier = it->second->findByIdentity(check.grant->identity)) {
                earlier->removeWithReason(livekit::DUPLICATE_IDENTITY);
            }
        }
        auto *session = new MediaRoomSession(socket, *check.grant, QStringLiteral("PA_%1").arg(_nextSid++),
                                             _roomNamed(check.grant->room), this);
        _sessions.append(session);
        connect(session, &MediaRoomSession::ended, this, &MediaRoomServer::_forget);
        Q_EMIT participantsChanged();
    }
}

MediaRoom &MediaRoomServer::_roomNamed(const QString &name)
{
    // Rooms are held by pointer, so the reference a session keeps stays valid while other rooms
    // come and go.
    auto &room = _rooms[name];
    if (!room) {
        room = std::make_unique<MediaRoom>(name, QStringLiteral("RM_%1").arg(_rooms.size()));
    }
    return *room;
}

void MediaRoomServer::_forget(MediaRoomSession *session)
{
    _sessions.removeAll(session);
    const QString roomName = QString::fromStdString(session->room().info().name());
    if (auto it = _rooms.find(roomName); it != _rooms.end() && it->second->isEmpty()) {
        _rooms.erase(it);
    }
    // Deleted later, since the session is still inside the call that emitted the signal.
    session->deleteLater();
    Q_EMIT participantsChanged();
}

void MediaRoomServer::dropConnections()
{
    // A copy, as each abort makes _forget remove the session from _sessions during the loop. The
    // stalled sockets below shrink their list in the same way.
    for (MediaRoomSession *session : QList<MediaRoomSession *>(_sessions)) {
        session->abort();
    }
    for (QWebSocket *socket : QList<QWebSocket *>(_stalledSockets)) {
        socket->abort();
    }
}

void MediaRoomServer::stop()
{
    _tls->close();
    dropConnections();
}

void MediaRoomServer::removeParticipant(const QString &identity, livekit::DisconnectReason reason)
{
    // Goes through the sessions of all rooms, so an identity present in two rooms is removed from
    // both.
    for (MediaRoomSession *session : QList<MediaRoomSession *>(_sessions)) {
        if (session->info().identity() == identity.toStdString()) {
            session->removeWithReason(reason);
        }
    }
}

QStringList MediaRoomServer::participants(const QString &room) const
{
    QStringList identities;
    if (auto it = _rooms.find(room); it != _rooms.end()) {
        for (const MediaRoomSession *session : it->second->sessions()) {
            identities.append(QString::fromStdString(session->info().identity()));
        }
    }
    return identities;
}

} // namespace devserver
