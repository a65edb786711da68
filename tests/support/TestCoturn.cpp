#include "support/TestCoturn.h"

#include "support/TestChildProcess.h"
#include "support/TestTls.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

namespace {

// A port that is free for both TCP and UDP on loopback right now.
quint16 freePort()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpServer tcp;
        if (!tcp.listen(QHostAddress::LocalHost, 0)) {
            continue;
        }
        QUdpSocket udp;
        if (udp.bind(QHostAddress::LocalHost, tcp.serverPort())) {
            return tcp.serverPort();
        }
    }
    return 0;
}

bool accepts(quint16 port, const QDeadlineTimer &deadline)
{
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(500)) {
            return true;
        }
        socket.abort();
        // Refused at once while coturn is still starting: give it a moment before asking again.
        QTcpSocket().waitForConnected(100);
    }
    return false;
}

} // namespace

TestCoturn::TestCoturn()
    : _credential(QStringLiteral("s3cret/") + QString::number(QRandomGenerator::global()->generate()))
{}

TestCoturn::~TestCoturn()
{
    stop();
}

bool TestCoturn::start()
{
    _port = freePort();
    _tlsPort = freePort();
    // A relay range of its own, so that tests running side by side do not take each other's ports.
    _relayBase = 20000 + int(QRandomGenerator::global()->bounded(400)) * 100;
    TestChildProcess::prepare(_process, _output);
    return _launch();
}

bool TestCoturn::restart()
{
    return !isRunning() && _port != 0 && _launch();
}

bool TestCoturn::_launch()
{
    const QString ca = TestTls::caDirectory();
    _process.start(QStringLiteral("turnserver"),
                   {QStringLiteral("-n"), QStringLiteral("--listening-ip=127.0.0.1"),
                    // Relayed addresses on a loopback address of their own, apart from the peers' host
                    // addresses as on a real network: a peer permitted by its relayed address is then
                    // not also reached from its host address.
                    QStringLiteral("--relay-ip=127.0.0.2"), QStringLiteral("--listening-port=%1").arg(_port),
                    QStringLiteral("--tls-listening-port=%1").arg(_tlsPort), QStringLiteral("--no-rfc5780"),
                    QStringLiteral("--cert=%1/server.pem").arg(ca), QStringLiteral("--pkey=%1/server.key").arg(ca),
                    QStringLiteral("--min-port=%1").arg(_relayBase),
                    QStringLiteral("--max-port=%1").arg(_relayBase + 99),
                    QStringLiteral("--lt-cred-mech"), QStringLiteral("--user=%1:%2").arg(_username, _credential),
                    QStringLiteral("--realm=talvo.test"), QStringLiteral("--no-dtls"), QStringLiteral("--no-cli"),
                    QStringLiteral("--allow-loopback-peers"), QStringLiteral("--userdb=%1/turndb").arg(_dir.path()),
                    QStringLiteral("--pidfile=%1/turnserver.pid").arg(_dir.path()), QStringLiteral("--log-file=stdout"),
                    QStringLiteral("--simple-log"), QStringLiteral("--verbose")});
    if (!_process.waitForStarted(5000)) {
        return false;
    }
    const QDeadlineTimer deadline(10000);
    return accepts(_port, deadline) && accepts(_tlsPort, deadline);
}

void TestCoturn::stop()
{
    TestChildProcess::stop(_process);
}

CallIceServer TestCoturn::turnServer() const
{
    return {QStringLiteral("turn:127.0.0.1:%1?transport=udp").arg(_port), _username, _credential};
}

CallIceServer TestCoturn::turnsServer() const
{
    return {QStringLiteral("turns:127.0.0.1:%1?transport=tcp").arg(_tlsPort), _username, _credential};
}
