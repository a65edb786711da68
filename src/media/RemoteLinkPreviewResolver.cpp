/*
 * Finds a title, a picture or both for a link to a known video, music or film service, and gives
 * no result for other hosts. resolve() answers from _cache or starts _fetch(), which checks the
 * address and then picks a path by host name: oEmbed, a picture address built from an id, or the
 * VK pages. Requests share the headers and limits set in _get(), and thumbnails named by a remote
 * answer pass through _checkedThumbnail(). Exceptions from these requests become an empty result
 * or lead to the next attempt.
 */
#include "media/RemoteLinkPreviewResolver.h"

#include "media/LinkPreviewUserAgent.h"

#include "media/VideoPageText.h"
#include "net/PlatformTrust.h"
#include "platform/KeyedSharedRuns.h"
#include "platform/Log.h"

#include <QStringDecoder>
#include <QUrlQuery>

namespace {
const QByteArray pageTypes = "text/html,application/xhtml+xml";
const QString vkVideoSite = QStringLiteral("VK Video");

bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

QString lenientUtf8(const QByteArray &body)
{
    return QString::fromUtf8(body); // malformed sequences become replacement characters
}

} // namespace

RemoteLinkPreviewResolver::RemoteLinkPreviewResolver(GuardedWebFetch fetch, LinkServiceHosts hosts)
    : _fetcher(std::move(fetch)), _hosts(std::move(hosts)),
      _inFlight(std::make_unique<KeyedSharedRuns<std::optional<RemoteLinkPreview>>>())
{}

RemoteLinkPreviewResolver::~RemoteLinkPreviewResolver() = default;

RemoteLinkPreviewResolver &RemoteLinkPreviewResolver::instance()
{
    // Built on first use and shared from then on. The same timeout limits name resolution in the
    // check and each request made by _get().
    static RemoteLinkPreviewResolver resolver(
        GuardedWebFetch(LinkTargetCheck().withResolveLimit(timeout), PlatformTrust::clientConfiguration()),
        LinkServiceHosts::real());
    return resolver;
}

QCoro::Task<std::optional<RemoteLinkPreview>> RemoteLinkPreviewResolver::resolve(QString link)
{
    // Empty results are cached too, so a link without a preview is not looked up again. The stored
    // value is itself an optional, hence the test on the iterator and not on the value.
    if (const auto cached = _cache.constFind(link); cached != _cache.constEnd()) {
        co_return *cached;
    }
    // A lookup that throws is not kept, so the next card asking tries again.
    std::function<QCoro::Task<std::optional<RemoteLinkPreview>>()> start = [this, link] {
        ++_lookups;
        return _fetch(link);
    };
    const auto result = co_await _inFlight->run(link, std::move(start));
    _cache.insert(link, result);
    co_return result;
}

QUrl RemoteLinkPreviewResolver::_serviceUrl(const QString &host, const QString &path) const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPort(_hosts.port);
    url.setPath(path);
    return url;
}

// The result can be none and the call can also throw, so callers test the response before its
// status and keep the call inside a try block.
QCoro::Task<std::optional<GuardedWebFetch::Response>> RemoteLinkPreviewResolver::_get(QUrl url, QByteArray accept,
                                                                                     bool followRedirects)
{
    GuardedWebFetch::Options options;
    options.headers = {{"user-agent", linkPreviewUserAgent()},
                       {"accept", accept},
                       {"accept-language", "ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7"}};
    options.followRedirects = followRedirects;
    options.maxBodyBytes = maxBodyBytes;
    options.timeout = timeout;
    co_return co_await _fetcher.get(std::move(url), std::move(options));
}

QCoro::Task<std::optional<QString>> RemoteLinkPreviewResolver::_checkedThumbnail(std::optional<QString> link)
{
    if (!link || link->isEmpty()) {
        co_return std::nullopt;
    }
    // A relative link such as /img/a.jpg has no scheme and is dropped. The link is returned
    // unchanged when the check yields an address; the picture itself is not fetched here.
    const QUrl url(*link, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        co_return std::nullopt;
    }
    const auto address = co_await _fetcher.check().check(url);
    co_return address ? link : std::nullopt;
}

QCoro::Task<std::optional<RemoteLinkPreview>> RemoteLinkPreviewResolver::_fetch(QString link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        co_return std::nullopt;
    }
    // The check comes before the choice of service, so a link it refuses leads to no request, not
    // even one to an oEmbed host.
    const std::optional<QHostAddress> safe = co_await _fetcher.check().check(url);
    if (!safe) {
        co_return std::nullopt;
    }
    const QString host = url.host().toLower();
    const auto under = [&host](const QString &domain) { return LinkServiceHosts::isHostOrSubdomain(host, domain); };
    if (host == _hosts.youTubeShort || under(_hosts.youTubeMain)) {
        co_return co_await _youTube(url, host == _hosts.youTubeShort);
    }
    if (under(_hosts.soundCloudMain)) {
        co_return co_await _oEmbed(_hosts.soundCloudMain, url);
    }
    if (under(_hosts.kinopoisk)) {
        // No request is made here: the picture address follows from the film id, so 123 gives
        // /images/film_big/123.jpg. Without an id the tests below still run.
        if (const auto film = VideoPageText::kinopoiskFilmId(url)) {
            QUrl thumbnail = _serviceUrl(_hosts.kinopoiskImages, QStringLiteral("/images/film_big/") + *film
                                                                     + QStringLiteral(".jpg"));
            co_return RemoteLinkPreview{QStringLiteral("Kinopoisk"), std::nullopt, QStringLiteral("Kinopoisk"),
                                        thumbnail.toString()};
        }
    }
    // The main VK domain holds much besides videos, so there the path must begin with /video.
    // Lower-casing lets /Video-1_2 match as well, while /wall-1_2 does not.
    if (under(_hosts.vkVideo) || host == _hosts.vkMobileVideo
        || (under(_hosts.vkMain) && url.path().toLower().startsWith(QLatin1String("/video")))) {
        co_return co_await _vk(url);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<RemoteLinkPreview>> RemoteLinkPreviewResolver::_youTube(QUrl url, bool shortLink)
{
    std::optional<RemoteLinkPreview> preview = co_await _oEmbed(_hosts.youTubeWww, url);
    if (preview && preview->thumbnailUrl) {
        co_return preview;
    }
    // Reached when oEmbed failed or named no usable picture. The preview may then hold a title or
    // nothing at all, and it is returned as it stands whenever no picture can be built.
    const auto id = VideoPageText::youTubeVideoId(url, shortLink);
    if (!id) {
        co_return preview;
    }
    const QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Shorts keep their picture under another file name: for the id abc it is /vi/abc/hq2.jpg, for
    // other videos /vi/abc/hqdefault.jpg.
    const bool isShort = !parts.isEmpty() && parts.first() == QLatin1String("shorts");
    const QString thumbnail =
        _serviceUrl(_hosts.youTubeThumbnail,
                    QStringLiteral("/vi/") + *id + (isShort ? QStringLiteral("/hq2.jpg") : QStringLiteral("/hqdefault.jpg")))
            .toString();
    const std::optional<QString> checked = co_await _checkedThumbnail(thumbnail);
    if (!checked) {
        co_return preview;
    }
    RemoteLinkPreview built = preview.value_or(RemoteLinkPreview{});
    built.siteName = built.siteName.value_or(QStringLiteral("YouTube"));
    built.thumbnailUrl = thumbnail;
    co_return built;
}

QCoro::Task<std::optional<RemoteLinkPreview>> RemoteLinkPreviewResolver::_oEmbed(QString host, QUrl link)
{
    QUrl endpoint = _serviceUrl(host, QStringLiteral("/oembed"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    // The link is encoded first because it can have a query of its own: a bare & in it would end
    // the url item, and the rest would be read as further items of the endpoint.
    query.addQueryItem(QStringLiteral("url"), QString::fromUtf8(QUrl::toPercentEncoding(link.toString())));
    endpoint.setQuery(query);
    try {
        const auto response = co_await _get(endpoint, "application/json", true);
        if (!response || !isSuccess(response->status)) {
            co_return std::nullopt;
        }
        const auto answer = VideoPageText::oEmbed(response->body);
        if (!answer) {
            co_return std::nullopt;
        }
        const std::optional<QString> thumbnail = co_await _checkedThumbnail(answer->thumbnailUrl);
        co_return RemoteLinkPreview{answer->title, answer->authorName, answer->providerName, thumbnail};
    } catch (const std::exception &error) {
        qCDebug(logMedia).noquote() << logLine(QStringLiteral("linkPreview oEmbedFailed"),
                                               {{QStringLiteral("error"), QString::fromUtf8(error.what())}});
        co_return std::nullopt;
    }
}

// Tries the embed page when the path holds both ids, then the video page, then the mobile page.
// The mobile page is reached only when the video page throws; a failure status or a page without
// usable content ends the lookup with no result.
QCoro::Task<std::optional<RemoteLinkPreview>> RemoteLinkPreviewResolver::_vk(QUrl url)
{
    if (const auto ids = VideoPageText::vkVideoIds(url.path())) {
        if (auto embedded = co_await _vkEmbed(ids->ownerId, ids->videoId)) {
            co_return embedded;
        }
    }
    try {
        const auto response = co_await _get(url, pageTypes, false);
        if (!response || !isSuccess(response->status) || response->body.isEmpty()) {
            co_return std::nullopt;
        }
        const auto page = VideoPageText::vkVideoPage(lenientUtf8(response->body));
        if (!page.title && !page.owner && !page.picture) {
            co_return std::nullopt;
        }
        const std::optional<QString> thumbnail = co_await _checkedThumbnail(page.picture);
        co_return RemoteLinkPreview{page.title, page.owner, vkVideoSite, thumbnail};
    } catch (const std::exception &) {
        // The page itself could not be read: its mobile version may still be.
    }
    // Placed after the try block because co_await is not allowed inside a catch handler.
    co_return co_await _vkMobile(url);
}

QCoro::Task<std::optional<RemoteLinkPreview>> RemoteLinkPreviewResolver::_vkEmbed(QString ownerId, QString videoId)
{
    QUrl embed = _serviceUrl(_hosts.vkMain, QStringLiteral("/video_ext.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("oid"), ownerId);
    query.addQueryItem(QStringLiteral("id"), videoId);
    embed.setQuery(query);
    try {
        const auto response = co_await _get(embed, pageTypes, true);
        if (!response || !isSuccess(response->status) || response->body.isEmpty()) {
            co_return std::nullopt;
        }
        const QString html = lenientUtf8(response->body);
        const auto title = VideoPageText::vkEmbedTitle(html);
        const auto thumbnail = co_await _checkedThumbnail(VideoPageText::vkEmbedThumbnail(html));
        // Either one is enough: a title without a picture still makes a preview.
        if (!title && !thumbnail) {
            co_return std::nullopt;
        }
        co_return RemoteLinkPreview{title, std::nullopt, vkVideoSite, thumbnail};
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<RemoteLinkPreview>> RemoteLinkPreviewResolver::_vkMobile(QUrl url)
{
    QUrl mobile = url;
    if (url.host().toLower() != _hosts.vkMobileVideo) {
        mobile = _serviceUrl(_hosts.vkMobileVideo, url.path());
        // The path and query are kept and only the host changes. Reading the query fully encoded
        // leaves an escaped %26 as an escape, so it does not turn into a separator between items.
        mobile.setQuery(url.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    try {
        const auto response = co_await _get(mobile, pageTypes, false);
        if (!response || !isSuccess(response->status) || response->body.isEmpty()) {
            co_return std::nullopt;
        }
        const auto thumbnail = co_await _checkedThumbnail(
            VideoPageText::vkMobileThumbnail(lenientUtf8(response->body), _hosts.vkImageServers));
        // The mobile page is read for its picture alone, so without one there is nothing to show.
        if (!thumbnail) {
            co_return std::nullopt;
        }
        co_return RemoteLinkPreview{std::nullopt, std::nullopt, vkVideoSite, thumbnail};
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}
