#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

// The development CA made at build time, and TLS set-ups that use it. Certificate checks stay on:
// clients trust the test CA in addition to the system's trust store.
namespace TestTls {

QString caDirectory();
QSslCertificate caCertificate();
// The server side: the certificate for localhost / 127.0.0.1 / ::1 signed by the test CA.
QSslConfiguration serverConfiguration();
// The client side: peer verification on, the test CA trusted.
QSslConfiguration clientConfiguration();

} // namespace TestTls
