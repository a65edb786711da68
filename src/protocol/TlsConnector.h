#pragma once

#include "platform/Completer.h"
#include "platform/DeleteLater.h"

#include <QByteArray>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>

#include <QCoroTask>

#include <exception>

// Opens one TLS connection: TCP connect, handshake with the server's certificate verified against
// the given configuration, and the application protocol checked.
class TlsConnector
{
public:
    TlsConnector(QString host, quint16 port, QSslConfiguration tls, QByteArray protocol);

    // The encrypted socket. Fails with SocketException, HandshakeException, or
    // TalvoProtocolException "Server rejected the talvo ALPN negotiation." when the server
    // selected another application protocol (or none).
    QCoro::Task<DeleteLaterPtr<QSslSocket>> open();

    // Ends a running open() with this error and drops its socket.
    void abort(std::exception_ptr reason);

private:
    QString _host;
    quint16 _port;
    QSslConfiguration _tls;
    QByteArray _protocol;
    Completer<bool> _ready;
};
