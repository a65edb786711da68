/*
 * Accepts secure WebSocket clients on a free local port, keeps their sockets and records each
 * binary frame as a SignalRequest. A test connects its client to url(), then speaks through send()
 * or sendJoin() and reads requests. Sending and pinging go to the newest connection, so a client
 * must be connected first.
 */
#pragma once

#include "support/TestTls.h"

#include "livekit_rtc.pb.h"

#include <QSignalSpy>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <memory>
#include <vector>

// A WebSocket server over TLS that the test speaks for: it upgrades, then sends what it is told.
class ScriptedMediaRoomServer
{
public:
    ScriptedMediaRoomServer() : _server(QStringLiteral("scripted"), QWebSocketServer::SecureMode)
    {
        _server.setSslConfiguration(TestTls::serverConfiguration());
        // No port is given, so the system picks a free one and url() asks for it.
        _server.listen(QHostAddress::LocalHost);
        QObject::connect(&_server, &QWebSocketServer::newConnection, [this] {
            // One signal may stand for several waiting connections; the loop ends when
            // nextPendingConnection() returns null.
            while (QWebSocket *socket = _server.nextPendingConnection()) {
                _sockets.emplace_back(socket);
                QObject::connect(socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray &frame) {
                    livekit::SignalRequest request;
                    request.ParseFromArray(frame.constData(), int(frame.size()));
                    requests.append(request);
                });
            }
        });
    }

    QString url() const { return QStringLiteral("wss://127.0.0.1:%1").arg(_server.serverPort()); }
    QWebSocket *socket() const { return _sockets.empty() ? nullptr : _sockets.back().get(); }
    void send(const livekit::SignalResponse &response) const
    {
        socket()->sendBinaryMessage(QByteArray::fromStdString(response.SerializeAsString()));
    }
    void sendJoin(int pingInterval, int pingTimeout) const
    {
        livekit::SignalResponse join;
        join.mutable_join()->set_ping_interval(pingInterval);
        join.mutable_join()->set_ping_timeout(pingTimeout);
        send(join);
    }
    // Pings the client over the socket and waits for its pong: the client has then handled every
    // message sent before.
    bool roundTrip(int timeoutMs) const
    {
        // The spy must exist before the ping, or the pong could go unseen.
        QSignalSpy pong(socket(), &QWebSocket::pong);
        socket()->ping();
        return pong.wait(timeoutMs);
    }
    int pings() const
    {
        return int(std::count_if(requests.begin(), requests.end(),
                                 [](const auto &r) { return r.message_case() == livekit::SignalRequest::kPingReq; }));
    }

    QList<livekit::SignalRequest> requests;

private:
    // Declared before _sockets, so the sockets are destroyed first and leave their parent server,
    // which then does not delete them again.
    QWebSocketServer _server;
    std::vector<std::unique_ptr<QWebSocket>> _sockets;
};
