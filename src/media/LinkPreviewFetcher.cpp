#include "media/LinkPreviewFetcher.h"

#include "media/LinkPreviewParser.h"
#include "net/HttpExchange.h"
#include "platform/Log.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace {

const QByteArray userAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                             "Chrome/146.0.0.0 Safari/537.36 Edg/146.0.0.0";

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isWebScheme(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

} // namespace

LinkPreviewFetcher::LinkPreviewFetcher(LinkTargetCheck check, QSslConfiguration tls)
    : _check(std::move(check)), _tls(std::move(tls))
{}

QCoro::Task<std::optional<LinkPreviewSnapshot>> LinkPreviewFetcher::fetch(QUrl url, QHostAddress address) const
{
    try {
        co_return co_await _fetch(std::move(url), std::move(address));
    } catch (const std::exception &error) {
        qCDebug(logMedia).noquote() << logLine(QStringLiteral("linkPreview fetchFailed"),
                                               {{QStringLiteral("error"), QString::fromUtf8(error.what())}});
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<LinkPreviewSnapshot>> LinkPreviewFetcher::_fetch(QUrl url, QHostAddress address) const
{
    QUrl current = std::move(url);
    QHostAddress target = std::move(address);
    for (int redirects = 0; redirects <= maxRedirects;) {
        HttpExchange exchange({requestTimeout, requestTimeout, requestTimeout});
        const HttpExchange::Head head = co_await exchange.start(_request(current, target));

        if (head.status >= 200 && head.status < 300) {
            const auto type = normalizeContentType(head.contentType);
            if (type != QLatin1String("text/html") && type != QLatin1String("application/xhtml+xml")) {
                co_return std::nullopt;
            }
            QByteArray body = co_await _readResponseBytes(exchange);
            co_return co_await _parseOnWorker(current.toString(QUrl::FullyEncoded), std::move(body));
        }
        if (!isRedirect(head.status)) {
            co_return std::nullopt;
        }
        const QList<QByteArray> locations = exchange.headerValues("location");
        if (locations.size() != 1 || locations.first().trimmed().isEmpty()) {
            co_return std::nullopt;
        }
        const QByteArray location = locations.first().trimmed();
        const QUrl next = current.resolved(QUrl(QString::fromUtf8(location)));
        if (!next.isValid() || !isWebScheme(next)) {
            co_return std::nullopt;
        }
        const auto nextTarget = co_await _check.check(next);
        if (!nextTarget) {
            co_return std::nullopt;
        }
        current = next;
        target = *nextTarget;
        ++redirects;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<LinkPreviewSnapshot>> LinkPreviewFetcher::_parseOnWorker(QString url, QByteArray body)
{
    // A named future, not a temporary inside the co_await: GCC 12 destroys a temporary that a
    // co_await expression binds to a reference twice.
    QFuture<std::optional<LinkPreviewSnapshot>> parsing =
        QtConcurrent::run([url = std::move(url), body = std::move(body)] {
            return LinkPreviewParser::parse(url, QString::fromUtf8(body));
        });
    co_return co_await parsing;
}

HttpRequest LinkPreviewFetcher::_request(const QUrl &url, const QHostAddress &address) const
{
    HttpRequest request;
    request.url = url.adjusted(QUrl::RemoveFragment);
    request.connectTo = address;
    request.tls = _tls;
    request.headers = {{"user-agent", userAgent},
                       {"accept", "text/html,application/xhtml+xml"},
                       {"accept-language", "ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7"}};
    return request;
}

QCoro::Task<QByteArray> LinkPreviewFetcher::_readResponseBytes(HttpExchange &exchange)
{
    QByteArray body;
    while (body.size() < maxBodyBytes) {
        const QByteArray piece = co_await exchange.read(maxBodyBytes - body.size());
        if (piece.isEmpty()) {
            break;
        }
        body += piece;
    }
    co_return body;
}

std::optional<QString> LinkPreviewFetcher::normalizeContentType(const QByteArray &contentType)
{
    const QString type = QString::fromLatin1(contentType).section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (type.isEmpty()) {
        return std::nullopt;
    }
    return type;
}
