#include "net/PlatformTrust.h"

#include <QDir>
#include <QSslCertificate>
#include <QSslSocket>

QSslConfiguration PlatformTrust::clientConfiguration()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);

    const QString certFile = qEnvironmentVariable("SSL_CERT_FILE").trimmed();
    const QString certDirs = qEnvironmentVariable("SSL_CERT_DIR").trimmed();
    if (certFile.isEmpty() && certDirs.isEmpty()) {
        return config; // the system store, loaded by Qt on demand
    }

    QList<QSslCertificate> authorities;
    if (!certFile.isEmpty()) {
        authorities += QSslCertificate::fromPath(certFile, QSsl::Pem);
    }
    if (!certDirs.isEmpty()) {
        for (const QString &dir : certDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            const auto entries = QDir(dir).entryInfoList(QDir::Files | QDir::Readable);
            for (const auto &entry : entries) {
                authorities += QSslCertificate::fromPath(entry.absoluteFilePath(), QSsl::Pem);
            }
        }
    } else {
        authorities += QSslConfiguration::systemCaCertificates();
    }
    config.setCaCertificates(authorities);
    return config;
}
