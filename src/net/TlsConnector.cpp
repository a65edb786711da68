#include "net/TlsConnector.h"

#include "net/HandshakeException.h"
#include "net/SocketException.h"

#include <QStringList>

TlsConnector::TlsConnector(QString host, quint16 port, QSslConfiguration tls, QByteArray protocol)
    : _host(std::move(host)), _port(port), _tls(std::move(tls)), _protocol(std::move(protocol))
{}

QCoro::Task<DeleteLaterPtr<QSslSocket>> TlsConnector::open()
{
    DeleteLaterPtr<QSslSocket> socket(new QSslSocket);
    QSslConfiguration config = _tls;
    config.setAllowedNextProtocols({_protocol});
    socket->setSslConfiguration(config);

    QSslSocket *raw = socket.get();
    Completer<bool> ready = _ready;
    QObject::connect(raw, &QSslSocket::encrypted, raw, [ready]() mutable { ready.complete(true); });
    QObject::connect(raw, &QSslSocket::sslErrors, raw, [ready](const QList<QSslError> &errors) mutable {
        QStringList texts;
        for (const auto &error : errors) {
            texts << error.errorString();
        }
        ready.completeError(HandshakeException(texts.join(QStringLiteral("; "))));
    });
    QObject::connect(raw, &QAbstractSocket::errorOccurred, raw,
                     [ready, raw](QAbstractSocket::SocketError error) mutable {
                         if (error == QAbstractSocket::SslHandshakeFailedError) {
                             ready.completeError(HandshakeException(raw->errorString()));
                         } else {
                             ready.completeError(SocketException(raw->errorString()));
                         }
                     });
    QObject::connect(raw, &QAbstractSocket::disconnected, raw, [ready]() mutable {
        ready.completeError(
            SocketException(QStringLiteral("The server closed the connection during the TLS handshake")));
    });
    raw->connectToHostEncrypted(_host, _port);

    try {
        co_await _ready;
    } catch (...) {
        QObject::disconnect(raw, nullptr, raw, nullptr);
        raw->abort();
        throw;
    }
    QObject::disconnect(raw, nullptr, raw, nullptr);
    co_return socket;
}

void TlsConnector::abort(std::exception_ptr reason)
{
    _ready.completeError(std::move(reason));
}
