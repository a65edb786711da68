#include "server/DevServer.h"


#include "protocol/TalvoProtocolClient.h"
#include "server/AccountHandler.h"
#include "server/CallHandler.h"
#include "server/ContactHandler.h"
#include "server/DeviceHandler.h"
#include "server/GroupHandler.h"
#include "server/MessagingHandler.h"
#include "server/PrekeyHandler.h"
#include "server/TaskHandler.h"
#include "server/SessionHandler.h"
#include "support/TestTls.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSslSocket>
#include <QThread>

namespace devserver {

DevServer::DevServer(QObject *parent) : QObject(parent), _tls(TestTls::serverConfiguration())
{
    _tls.setAllowedNextProtocols({TalvoProtocolClient::applicationProtocol});
    _server.setSslConfiguration(_tls);
    // Qt ends a handshake that has not finished in 5 s. A program under test does its first connect
    // while it builds its window, instrumented and on a busy machine, and can take longer than that;
    // the client's own connect limit is the one the tests are about.
    _server.setHandshakeTimeout(handshakeTimeoutMs);
    _router.add(std::make_unique<SessionHandler>(_store));
    _router.add(std::make_unique<AccountHandler>(_store));
    _router.add(std::make_unique<DeviceHandler>(_store));
    _router.add(std::make_unique<PrekeyHandler>(_store));
    _router.add(std::make_unique<ContactHandler>(_store));
    _router.add(std::make_unique<MessagingHandler>(_store));
    _router.add(std::make_unique<GroupHandler>(_store));
    _router.add(std::make_unique<TaskHandler>(_store));
    _router.add(std::make_unique<CallHandler>(_store));
    connect(&_server, &QSslServer::pendingConnectionAvailable, this, &DevServer::_accept);
    _media = std::make_unique<MediaEndpoint>([this](const QString &token) {
        return _store.accounts().checkAccessToken(token, std::nullopt).status == ServerAccounts::TokenStatus::valid;
    });
    _mediaRooms = std::make_unique<MediaRoomServer>(_store.callSettings().groupCallMediaKey);
    _mediaRooms->setRoomCheck([this](const QString &room) { return _store.rooms().find(room) != nullptr; });
}

DevServer::~DevServer()
{
    _server.close();
    const QList<ServerConnection *> open = _store.connections().all();
    for (auto *connection : open) {
        _store.connections().remove(connection);
        delete connection;
    }
}

bool DevServer::listen(const QHostAddress &address, quint16 port)
{
    // With a free port asked for, retry until the two ports after it are free for the media
    // endpoint and the group voice media server too.
    const int attempts = port == 0 ? 20 : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (!_server.listen(address, port)) {
            return false;
        }
        const quint16 mediaPort = _server.serverPort() + 1;
        const quint16 roomsPort = _server.serverPort() + 2;
        if (roomsPort > 1 && _media->listenTls(mediaPort, address) == mediaPort) {
            if (_mediaRooms->listen(roomsPort, address) == roomsPort) {
                _store.callSettings().groupCallMediaUrl = _mediaRooms->url();
                _address = address;
                _port = _server.serverPort();
                return true;
            }
        }
        _server.close();
    }
    return false;
}

void DevServer::goDown()
{
    _server.close();
    const QList<ServerConnection *> open = _store.connections().all();
    for (auto *connection : open) {
        connection->drop();
    }
}

bool DevServer::comeBack()
{
    // A client's connect to the port while it was closed may have met itself there (TCP's
    // simultaneous open) and hold it until the client sees no server answers: a short while.
    QDeadlineTimer patience(3000);
    while (!_server.isListening() && !_server.listen(_address, _port)) {
        if (_server.serverError() != QAbstractSocket::AddressInUseError || patience.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

TalvoServerConfig DevServer::endpoint() const
{
    return {_server.serverAddress().toString(), int(_server.serverPort())};
}

void DevServer::setAcceptedProtocols(const QList<QByteArray> &protocols)
{
    _tls.setAllowedNextProtocols(protocols);
    _server.setSslConfiguration(_tls);
}

void DevServer::scriptReply(quint8 requestType, quint8 replyType, const QList<TlvField> &fields)
{
    _router.setScript(requestType, [replyType, fields](ServerConnection &connection, const ProtocolFrame &) {
        connection.sendFields(replyType, fields);
    });
}

void DevServer::scriptError(quint8 requestType, quint8 errorType, std::optional<int> code, std::optional<QString> message)
{
    _router.setScript(requestType, [=](ServerConnection &connection, const ProtocolFrame &) {
        connection.sendError(errorType, code, message);
    });
}

void DevServer::scriptSilence(quint8 requestType)
{
    _router.setScript(requestType, [](ServerConnection &, const ProtocolFrame &) {});
}

void DevServer::setStallNewConnections(bool stall)
{
    _stallNew = stall;
    if (!stall) {
        for (ServerConnection *connection : connections()) {
            connection->setStalled(false);
        }
    }
}

QList<ServerConnection *> DevServer::connections() const
{
    return _store.connections().all();
}

QList<ServerConnection *> DevServer::connectionsOf(qint64 uin, const ServerConnection *except) const
{
    return _store.connectionsOf(uin, except);
}

ServerConnection *DevServer::lastConnection() const
{
    const auto &open = _store.connections().all();
    return open.isEmpty() ? nullptr : open.last();
}

void DevServer::serveUnscripted(ServerConnection &connection, const ProtocolFrame &frame)
{
    _router.clearScripts();
    _router.route(connection, frame);
}

int DevServer::frameCount(quint8 type) const
{
    int count = _closedFrameCounts.value(type);
    for (const auto *connection : _store.connections().all()) {
        count += connection->frameCount(type);
    }
    return count;
}

void DevServer::pushToAll(quint8 type, const QByteArray &payload)
{
    const QList<ServerConnection *> open = _store.connections().all();
    for (auto *connection : open) {
        connection->sendFrame(type, payload);
    }
}

void DevServer::_accept()
{
    while (_server.hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(_server.nextPendingConnection());
        if (!socket) {
            continue;
        }
        const QByteArray protocol = socket->sslConfiguration().nextNegotiatedProtocol();
        if (!_tls.allowedNextProtocols().contains(protocol)) {
            ++_refused;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++_accepted;
        auto *connection = new ServerConnection(socket, [this](ServerConnection &c, const ProtocolFrame &frame) {
            _router.route(c, frame);
        }, this);
        connection->setStalled(_stallNew);
        _store.connections().add(connection);
        _presence.follow(*connection);
        connect(connection, &ServerConnection::closed, this, [this, connection] {
            _store.connections().remove(connection);
            for (const auto &frame : connection->receivedFrames()) {
                ++_closedFrameCounts[frame.type];
            }
            connection->deleteLater();
        });
        Q_EMIT connectionOpened(connection);
    }
}

} // namespace devserver
