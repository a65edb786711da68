#pragma once

#include "net/LinkTargetCheck.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QSslConfiguration>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

// Fetches a web resource named by an outside party (a link in a message, a preview's thumbnail)
// without letting it reach anything but the public internet: the host is checked before
// connecting, the connection goes to the checked address (no second name resolution), every
// redirect is checked the same way, at most `maxRedirects` are followed, each step is bounded in
// time and the body in size. Certificates are always verified. Network failures throw
// SocketException (or TimeoutException); a refused target gives none.
class GuardedWebFetch
{
public:
    struct Options
    {
        QList<std::pair<QByteArray, QByteArray>> headers;
        bool followRedirects = true;
        int maxRedirects = 3;
        // The body is read up to this many bytes; the rest is not read.
        qint64 maxBodyBytes = 262'144;
        // Connecting, the response head, and any pause while the body arrives.
        std::chrono::milliseconds timeout{3000};
        // Asked with the response's content type; false leaves the body unread.
        std::function<bool(const QByteArray &contentType)> wantsBody;
    };

    struct Response
    {
        QUrl url;            // where the response came from, after redirects
        int status = 0;
        QByteArray contentType;
        QByteArray body;
        QList<QByteArray> locations; // of a redirect that was not followed
    };

    GuardedWebFetch(LinkTargetCheck check, QSslConfiguration tls);

    // `checkedAddress`: the address a caller's own check of `url` gave, so it is not checked twice.
    QCoro::Task<std::optional<Response>> get(QUrl url, Options options,
                                             std::optional<QHostAddress> checkedAddress = {}) const;

    const LinkTargetCheck &check() const { return _check; }

private:
    LinkTargetCheck _check;
    QSslConfiguration _tls;
};
