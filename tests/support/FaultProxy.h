#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <memory>

// A loopback TCP relay between a program and its server for tests that put faults on the way. It
// forwards bytes as they come, both ways, and on demand drops every connection, stalls them all
// (forwards nothing for a while, then what came meanwhile), or cuts one in the middle of what it
// carries (forwards the first part of the next piece, then closes both ends). It sees only bytes:
// TLS stays end to end, so the program still checks the server's certificate.
//
// Lives on the thread that made it. A connection whose server cannot be reached is closed.
class FaultProxy final : public QObject
{
    Q_OBJECT
public:
    // The way of the piece that a cut leaves half-forwarded.
    enum class Direction { toServer, toProgram };

    FaultProxy(QString serverHost, quint16 serverPort, QObject *parent = nullptr);
    ~FaultProxy() override;

    // Listens on loopback on a free port: whether it could.
    bool listen();
    quint16 port() const { return _listener.serverPort(); }

    // Closes every open connection at once, both ends, without forwarding what waits.
    void dropAll();
    // Forwards nothing over any connection, open or new, until the time is over.
    void stall(std::chrono::milliseconds span);
    bool stalled() const { return _stalled; }
    // The next piece of two bytes or more going that way over any connection: its first half is
    // forwarded, then the connection closes at both ends.
    void cutNext(Direction direction);
    bool cutPending() const { return _cutArmed; }

    int openCount() const { return int(_links.size()); }
    int acceptedCount() const { return _accepted; }
    int cutCount() const { return _cuts; }

private:
    struct Link;

    void _accept();
    void _pump(Link &link);
    // Whether the link is still open afterwards (a cut closes it, and it is gone).
    bool _forward(Link &link, QTcpSocket &from, QTcpSocket &to, Direction direction);
    // Closes both ends: after what was written (`flush`) or at once.
    void _close(Link *link, bool flush);
    void _resume();

    QString _serverHost;
    quint16 _serverPort;
    QTcpServer _listener;
    QList<Link *> _links;
    QTimer _stallTimer;
    bool _stalled = false;
    bool _cutArmed = false;
    Direction _cutDirection = Direction::toProgram;
    int _accepted = 0;
    int _cuts = 0;
};
