#pragma once

#include "net/GuardedWebFetch.h"
#include "net/LinkTargetCheck.h"
#include "protocol/LinkPreviewSnapshot.h"

#include <QByteArray>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

// Fetches one page for a link preview through GuardedWebFetch (checked addresses, at most three
// redirects, each checked again, short time-outs, a small body limit), HTML only. The page is
// parsed off the event loop.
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
    // Decodes and parses the page on a worker thread: a large page takes a while, and the event
    // loop goes on meanwhile. The result comes back on the calling thread.
    static QCoro::Task<std::optional<LinkPreviewSnapshot>> _parseOnWorker(QString url, QByteArray body);

    GuardedWebFetch _fetcher;
};
