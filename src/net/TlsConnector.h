#pragma once

#include "platform/Completer.h"
#include "platform/DeleteLater.h"

#include <QByteArray>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>

#include <QCoroTask>

#include <exception>

// Opens one TLS connection: TCP connect and handshake with the server's certificate verified against
// the given configuration, offering one application protocol.
class TlsConnector
{
public:
    TlsConnector(QString host, quint16 port, QSslConfiguration tls, QByteArray protocol);

    // The encrypted socket. Fails with SocketException or HandshakeException. Whether the server
    // selected the offered application protocol (it may select none) is the caller's to check.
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
