#pragma once

#include "net/PlatformTrust.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QSslConfiguration>
#include <QUrl>

#include <optional>
#include <utility>

// One HTTP request as HttpExchange sends it. Host, Content-Length and Connection are added by the
// exchange itself.
struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    // When set, the connection goes to this address instead of wherever the URL's host name
    // resolves; the host name still names the site in the Host header, the TLS server name and the
    // certificate check.
    std::optional<QHostAddress> connectTo;
    QSslConfiguration tls = PlatformTrust::clientConfiguration();
};
