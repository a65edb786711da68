#pragma once

#include "protocol/CallIceServer.h"

#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

#include <map>
#include <memory>
#include <utility>

// A UDP port in front of a TURN server that passes datagrams both ways while open and drops
// everything once shut, as a relay that stops answering does. Each client address gets a socket of
// its own towards the server, so the server keeps telling the clients apart; shutting lets those go.
class TurnGate : public QObject
{
public:
    // In front of `server`, a plain TURN server over UDP on loopback.
    explicit TurnGate(CallIceServer server);

    // The server's entry with the gate's port in its place.
    CallIceServer iceServer() const;

    void open() { _open = true; }
    void shut();

private:
    void _fromClients();
    QUdpSocket *_towardsServer(const QHostAddress &address, quint16 port);

    CallIceServer _server;
    quint16 _serverPort = 0;
    QUdpSocket _front;
    std::map<std::pair<QString, quint16>, std::unique_ptr<QUdpSocket>> _flows;
    bool _open = true;
};
