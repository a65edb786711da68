#include "net/PlatformTrust.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSslCertificate>
#include <QSslSocket>

#include <optional>

namespace {

QList<QSslCertificate> readAuthorities(const QString &certFile, const QString &certDirs)
{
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
    return authorities;
}

} // namespace

QSslConfiguration PlatformTrust::clientConfiguration()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);

    const QString certFile = qEnvironmentVariable("SSL_CERT_FILE").trimmed();
    const QString certDirs = qEnvironmentVariable("SSL_CERT_DIR").trimmed();
    if (certFile.isEmpty() && certDirs.isEmpty()) {
        return config; // the system store, loaded by Qt on demand
    }

    // Decoding a whole bundle takes OpenSSL tens of milliseconds and every connection asks for
    // it, so the list read from one set of locations is kept until they or the bundle change.
    const QFileInfo bundle(certFile);
    const QString key = certFile + QLatin1Char('\n') + certDirs + QLatin1Char('\n') +
                        QString::number(bundle.size()) + QLatin1Char('\n') +
                        QString::number(bundle.lastModified().toMSecsSinceEpoch());
    static QMutex mutex;
    static QString readKey;
    static std::optional<QList<QSslCertificate>> authorities;
    const QMutexLocker lock(&mutex);
    if (!authorities || readKey != key) {
        authorities = readAuthorities(certFile, certDirs);
        readKey = key;
    }
    config.setCaCertificates(*authorities);
    return config;
}
