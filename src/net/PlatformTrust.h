#pragma once

#include <QSslConfiguration>

// The TLS client set-up the program uses for every server it talks to: peer verification on,
// trusting the platform's certificate authorities. Qt does not read OpenSSL's standard trust
// variables itself, so they are honoured here: SSL_CERT_FILE names a PEM bundle, SSL_CERT_DIR a
// colon-separated list of certificate folders; either replaces the matching system location.
class PlatformTrust
{
public:
    static QSslConfiguration clientConfiguration();
};
