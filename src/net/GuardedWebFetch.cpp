#include "net/GuardedWebFetch.h"

#include "net/HttpExchange.h"

namespace {

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isWebScheme(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

} // namespace

GuardedWebFetch::GuardedWebFetch(LinkTargetCheck check, QSslConfiguration tls)
    : _check(std::move(check)), _tls(std::move(tls))
{}

QCoro::Task<std::optional<GuardedWebFetch::Response>> GuardedWebFetch::get(QUrl url, Options options,
                                                                          std::optional<QHostAddress> checkedAddress) const
{
    QUrl current = std::move(url);
    if (!current.isValid() || !isWebScheme(current)) {
        co_return std::nullopt;
    }
    std::optional<QHostAddress> target = checkedAddress;
    if (!target) {
        target = co_await _check.check(current);
    }
    for (int redirects = 0; target;) {
        HttpRequest request;
        request.url = current.adjusted(QUrl::RemoveFragment);
        request.connectTo = *target;
        request.tls = _tls;
        request.headers = options.headers;
        HttpExchange exchange({options.timeout, options.timeout, options.timeout});
        const HttpExchange::Head head = co_await exchange.start(request);

        if (isRedirect(head.status) && options.followRedirects) {
            const QList<QByteArray> locations = exchange.headerValues("location");
            if (redirects >= options.maxRedirects || locations.size() != 1 || locations.first().trimmed().isEmpty()) {
                co_return std::nullopt;
            }
            const QUrl next = current.resolved(QUrl(QString::fromUtf8(locations.first().trimmed())));
            if (!next.isValid() || !isWebScheme(next)) {
                co_return std::nullopt;
            }
            target = co_await _check.check(next);
            current = next;
            ++redirects;
            continue;
        }

        Response response;
        response.url = current;
        response.status = head.status;
        response.contentType = head.contentType;
        if (isRedirect(head.status)) {
            response.locations = exchange.headerValues("location");
            co_return response;
        }
        if (options.wantsBody && !options.wantsBody(head.contentType)) {
            co_return response;
        }
        while (response.body.size() < options.maxBodyBytes) {
            const QByteArray piece = co_await exchange.read(options.maxBodyBytes - response.body.size());
            if (piece.isEmpty()) {
                break;
            }
            response.body += piece;
        }
        co_return response;
    }
    co_return std::nullopt;
}
