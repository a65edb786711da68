#pragma once

#include "protocol/CallIceServer.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A coturn TURN server of a test's own on loopback: plain TURN and TURNS (TLS with the test CA's
// localhost certificate) on free ports of 127.0.0.1, long-term credentials, loopback peers allowed,
// and relayed addresses on 127.0.0.2 in a port range of its own. Stopped by its pid when the test stops it or goes away.
class TestCoturn
{
public:
    TestCoturn();
    ~TestCoturn();
    TestCoturn(const TestCoturn &) = delete;
    TestCoturn &operator=(const TestCoturn &) = delete;

    // Starts the server and waits until both listeners accept connections; false when it did not come up.
    bool start();
    // Starts a stopped server again on the same ports and credentials (its allocations are gone).
    bool restart();
    void stop();
    bool isRunning() const { return _process.state() == QProcess::Running; }
    // What it printed so far, for a failing test's message; verbose, so each session's allocations
    // and permissions show.
    QString output() const { return _output; }

    // "turn:127.0.0.1:<port>?transport=udp" with the credentials.
    CallIceServer turnServer() const;
    // "turns:127.0.0.1:<tls port>?transport=tcp" with the credentials.
    CallIceServer turnsServer() const;

private:
    bool _launch();

    QTemporaryDir _dir;
    QProcess _process;
    QString _output;
    quint16 _port = 0;
    quint16 _tlsPort = 0;
    int _relayBase = 0;
    QString _username = QStringLiteral("talvo");
    QString _credential;
};
