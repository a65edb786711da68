#pragma once

#include "net/HttpRequest.h"
#include "net/LinkTargetCheck.h"
#include "protocol/LinkPreviewSnapshot.h"

#include <QByteArray>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

class HttpExchange;

// Fetches one page for a link preview, carefully: short time-outs, a small body limit, HTML only,
// at most three redirects, each one checked again, and every request sent to the address that
// was checked for it. The page is parsed off the event loop.
class LinkPreviewFetcher
{
public:
    static constexpr std::chrono::milliseconds requestTimeout{2500};
    static constexpr int maxRedirects = 3;
    static constexpr qint64 maxBodyBytes = 262'144;

    LinkPreviewFetcher(LinkTargetCheck check, QSslConfiguration tls);

    // The preview of the page at url, whose host check gave address; none on any failure.
    QCoro::Task<std::optional<LinkPreviewSnapshot>> fetch(QUrl url, QHostAddress address) const;

    static std::optional<QString> normalizeContentType(const QByteArray &contentType);

private:
    QCoro::Task<std::optional<LinkPreviewSnapshot>> _fetch(QUrl url, QHostAddress address) const;
    HttpRequest _request(const QUrl &url, const QHostAddress &address) const;
    static QCoro::Task<QByteArray> _readResponseBytes(HttpExchange &exchange);
    // Decodes and parses the page on a worker thread: a large page takes a while, and the event
    // loop goes on meanwhile. The result comes back on the calling thread.
    static QCoro::Task<std::optional<LinkPreviewSnapshot>> _parseOnWorker(QString url, QByteArray body);

    LinkTargetCheck _check;
    QSslConfiguration _tls;
};
