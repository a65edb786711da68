/*
 * Downloads a web page and turns it into preview data, or into nullopt when that does not work
 * out. fetch() is the outer layer that logs exceptions and swallows them, _fetch() sets the
 * request's limits and filters the response, and _parseOnWorker() hands the body to a pool thread.
 */
#include "media/LinkPreviewFetcher.h"

#include "media/LinkPreviewParser.h"
#include "media/LinkPreviewUserAgent.h"
#include "platform/Log.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

LinkPreviewFetcher::LinkPreviewFetcher(LinkTargetCheck check, QSslConfiguration tls)
    : _fetcher(std::move(check), std::move(tls))
{}

QCoro::Task<std::optional<LinkPreviewSnapshot>> LinkPreviewFetcher::fetch(QUrl url, QHostAddress address) const
{
    try {
        // Awaited inside the try block, so that an exception from the suspended work is rethrown
        // here and caught; handing the task on would let it escape.
        co_return co_await _fetch(std::move(url), std::move(address));
    } catch (const std::exception &error) {
        qCDebug(logMedia).noquote() << logLine(QStringLiteral("linkPreview fetchFailed"),
                                               {{QStringLiteral("error"), QString::fromUtf8(error.what())}});
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<LinkPreviewSnapshot>> LinkPreviewFetcher::_fetch(QUrl url, QHostAddress address) const
{
    // Used twice: to decide from the headers whether the body is wanted, and again on the finished
    // response. A missing type is nullopt, which equals neither string.
    const auto isPage = [](const QByteArray &contentType) {
        const auto type = normalizeContentType(contentType);
        return type == QLatin1String("text/html") || type == QLatin1String("application/xhtml+xml");
    };
    GuardedWebFetch::Options options;
    options.headers = {{"user-agent", linkPreviewUserAgent()},
                       {"accept", "text/html,application/xhtml+xml"},
                       {"accept-language", "ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7"}};
    options.maxRedirects = maxRedirects;
    options.maxBodyBytes = maxBodyBytes;
    options.timeout = requestTimeout;
    options.wantsBody = isPage;
    const auto response = co_await _fetcher.get(std::move(url), std::move(options), std::move(address));
    // Only 200 to 299 pass, so a 304 or a 404 page gives no preview.
    if (!response || response->status < 200 || response->status >= 300 || !isPage(response->contentType)) {
        co_return std::nullopt;
    }
    // Takes the address from the response; the url parameter has been moved from by now.
    co_return co_await _parseOnWorker(response->url.toString(QUrl::FullyEncoded), response->body);
}

QCoro::Task<std::optional<LinkPreviewSnapshot>> LinkPreviewFetcher::_parseOnWorker(QString url, QByteArray body)
{
    // A named future, not a temporary inside the co_await: GCC 12 destroys a temporary that a
    // co_await expression binds to a reference twice.
    QFuture<std::optional<LinkPreviewSnapshot>> parsing =
        QtConcurrent::run([url = std::move(url), body = std::move(body)] {
            // The lambda owns both the address and the bytes, so the worker shares nothing with
            // the coroutine. Bytes that are not valid UTF-8 become replacement characters.
            return LinkPreviewParser::parse(url, QString::fromUtf8(body));
        });
    co_return co_await parsing;
}

std::optional<QString> LinkPreviewFetcher::normalizeContentType(const QByteArray &contentType)
{
    // "Text/HTML; charset=utf-8" becomes "text/html"; an empty header, or one with nothing before
    // the semicolon, gives nullopt.
    const QString type = QString::fromLatin1(contentType).section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (type.isEmpty()) {
        return std::nullopt;
    }
    return type;
}
