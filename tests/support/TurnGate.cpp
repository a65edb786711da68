/*
 * Relays UDP datagrams between clients and a TURN server on loopback. What reaches the front port
 * goes on through a socket kept for that client's address and port, and what comes back on that
 * socket leaves from the front port to the same client. Both directions test the same open flag.
 */
#include "support/TurnGate.h"

#include <QNetworkDatagram>
#include <QRegularExpression>

namespace {

const QRegularExpression portInUrl(QStringLiteral(":(\\d+)(?=\\?|$)"));

} // namespace

TurnGate::TurnGate(CallIceServer server) : _server(std::move(server))
{
    _serverPort = quint16(portInUrl.match(_server.url).captured(1).toUInt());
    _front.bind(QHostAddress::LocalHost, 0);
    connect(&_front, &QUdpSocket::readyRead, this, &TurnGate::_fromClients);
}

CallIceServer TurnGate::iceServer() const
{
    CallIceServer gated = _server;
    gated.url.replace(portInUrl, QStringLiteral(":") + QString::number(_front.localPort()));
    return gated;
}

void TurnGate::shut()
{
    _open = false;
    _flows.clear();
}

void TurnGate::_fromClients()
{
    while (_front.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = _front.receiveDatagram();
        // Datagrams are read even while shut, so none is left queued to pass after a reopening.
        if (!_open) {
            continue;
        }
        _towardsServer(datagram.senderAddress(), quint16(datagram.senderPort()))
            ->writeDatagram(datagram.data(), QHostAddress::LocalHost, _serverPort);
    }
}

QUdpSocket *TurnGate::_towardsServer(const QHostAddress &address, quint16 port)
{
    auto &flow = _flows[{address.toString(), port}];
    if (!flow) {
        flow = std::make_unique<QUdpSocket>();
        flow->bind(QHostAddress::LocalHost, 0);
        QUdpSocket *socket = flow.get();
        connect(socket, &QUdpSocket::readyRead, this, [this, socket, address, port] {
            while (socket->hasPendingDatagrams()) {
                const QByteArray data = socket->receiveDatagram().data();
                if (_open) {
                    _front.writeDatagram(data, address, port);
                }
            }
        });
    }
    return flow.get();
}
