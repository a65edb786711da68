#include "support/TestTls.h"

#include <QFile>
#include <QSslKey>

namespace {

QByteArray readFile(const QString &name)
{
    QFile file(TestTls::caDirectory() + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("test CA file missing: %s", qPrintable(file.fileName()));
    }
    return file.readAll();
}

} // namespace

QString TestTls::caDirectory()
{
    return QStringLiteral(TALVO_TEST_CA_DIR);
}

QSslCertificate TestTls::caCertificate()
{
    return QSslCertificate(readFile(QStringLiteral("ca.pem")), QSsl::Pem);
}

QSslConfiguration TestTls::serverConfiguration()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(readFile(QStringLiteral("server.pem")), QSsl::Pem));
    config.setPrivateKey(QSslKey(readFile(QStringLiteral("server.key")), QSsl::Ec, QSsl::Pem));
    config.setPeerVerifyMode(QSslSocket::VerifyNone); // clients present no certificate
    return config;
}

QSslConfiguration TestTls::clientConfiguration()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(caCertificate());
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return config;
}
