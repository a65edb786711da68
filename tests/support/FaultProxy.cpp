#include "support/FaultProxy.h"

#include <QHostAddress>

struct FaultProxy::Link
{
    QPointer<QTcpSocket> program;
    QPointer<QTcpSocket> server;
    bool serverReady = false;
};

FaultProxy::FaultProxy(QString serverHost, quint16 serverPort, QObject *parent)
    : QObject(parent), _serverHost(std::move(serverHost)), _serverPort(serverPort)
{
    _stallTimer.setSingleShot(true);
    connect(&_stallTimer, &QTimer::timeout, this, &FaultProxy::_resume);
    connect(&_listener, &QTcpServer::newConnection, this, &FaultProxy::_accept);
}

FaultProxy::~FaultProxy()
{
    _listener.close();
    dropAll();
}

bool FaultProxy::listen()
{
    return _listener.listen(QHostAddress::LocalHost, 0);
}

void FaultProxy::dropAll()
{
    const QList<Link *> open = _links;
    for (Link *link : open) {
        _close(link, false);
    }
}

void FaultProxy::stall(std::chrono::milliseconds span)
{
    _stalled = true;
    _stallTimer.start(span);
}

void FaultProxy::cutNext(Direction direction)
{
    _cutArmed = true;
    _cutDirection = direction;
}

void FaultProxy::_accept()
{
    while (QTcpSocket *program = _listener.nextPendingConnection()) {
        ++_accepted;
        auto *link = new Link;
        link->program = program;
        link->server = new QTcpSocket(this);
        _links.append(link);
        connect(program, &QTcpSocket::readyRead, this, [this, link] { _pump(*link); });
        connect(program, &QTcpSocket::disconnected, this, [this, link] { _close(link, true); });
        connect(link->server, &QTcpSocket::connected, this, [this, link] {
            // While the server is down, a connect to its port may come from that very port and
            // meet itself (TCP's simultaneous open): it would hold the port the server listens on
            // again. No server is there, as when the connect is refused.
            if (link->server->localPort() == link->server->peerPort()
                && link->server->localAddress() == link->server->peerAddress()) {
                _close(link, false);
                return;
            }
            link->serverReady = true;
            _pump(*link);
        });
        connect(link->server, &QTcpSocket::readyRead, this, [this, link] { _pump(*link); });
        // What the server said last still reaches the program.
        connect(link->server, &QTcpSocket::disconnected, this, [this, link] {
            if (_links.contains(link)) {
                _pump(*link);
            }
            _close(link, true);
        });
        connect(link->server, &QTcpSocket::errorOccurred, this, [this, link] { _close(link, true); });
        link->server->connectToHost(_serverHost, _serverPort);
    }
}

void FaultProxy::_pump(Link &link)
{
    if (_stalled || !link.serverReady || !link.program || !link.server) {
        return;
    }
    if (_forward(link, *link.program, *link.server, Direction::toServer)) {
        _forward(link, *link.server, *link.program, Direction::toProgram);
    }
}

bool FaultProxy::_forward(Link &link, QTcpSocket &from, QTcpSocket &to, Direction direction)
{
    QByteArray piece = from.readAll();
    if (piece.isEmpty()) {
        return true;
    }
    if (_cutArmed && _cutDirection == direction && piece.size() >= 2) {
        _cutArmed = false;
        ++_cuts;
        to.write(piece.left(piece.size() / 2));
        _close(&link, true);
        return false;
    }
    to.write(piece);
    return true;
}

void FaultProxy::_close(Link *link, bool flush)
{
    // Both ends may report the same end; the first report closes the link.
    if (!_links.removeOne(link)) {
        return;
    }
    for (QTcpSocket *socket : {link->program.data(), link->server.data()}) {
        if (socket) {
            socket->disconnect(this);
            if (flush) {
                socket->disconnectFromHost();
            } else {
                socket->abort();
            }
            socket->deleteLater();
        }
    }
    delete link;
}

void FaultProxy::_resume()
{
    _stalled = false;
    const QList<Link *> open = _links;
    for (Link *link : open) {
        if (_links.contains(link)) {
            _pump(*link);
        }
    }
}
