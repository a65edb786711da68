/*
 * Resolves the first web address in a text to a preview, caching results and letting simultaneous
 * lookups of one address share a single fetch. A lookup checks the host, then tries the cache, the
 * file extension, a fetch already running and at last a fetch of its own. The cache and the table
 * of running fetches live in a shared state that is used without a lock here, so its lookups
 * belong on one thread.
 */
#include "media/LinkPreviewService.h"

#include "media/LinkPreviewParser.h"
#include "net/PlatformTrust.h"
#include "net/WebAddressPattern.h"
#include "platform/Clock.h"
#include "platform/Wakeup.h"

namespace {

const QStringList mediaExtensions{QStringLiteral(".jpg"),  QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                  QStringLiteral(".webp"), QStringLiteral(".gif"),  QStringLiteral(".mp4"),
                                  QStringLiteral(".webm"), QStringLiteral(".mov"),  QStringLiteral(".m4v"),
                                  QStringLiteral(".mkv"),  QStringLiteral(".mp3"),  QStringLiteral(".m4a"),
                                  QStringLiteral(".aac"),  QStringLiteral(".ogg"),  QStringLiteral(".oga"),
                                  QStringLiteral(".wav"),  QStringLiteral(".flac")};

} // namespace

// One running fetch and those waiting for it. The result is set before done, and done before the
// wake-up, so a woken waiter finds both in place.
struct LinkPreviewService::PendingFetch
{
    bool done = false;
    std::optional<LinkPreviewSnapshot> result;
    Wakeup wakeup;
};

LinkPreviewService::LinkPreviewService()
    : LinkPreviewService(LinkTargetCheck(), PlatformTrust::clientConfiguration())
{}

// The check is copied twice, once for the test at the start of each lookup and once for the
// fetcher.
LinkPreviewService::LinkPreviewService(LinkTargetCheck check, QSslConfiguration tls)
    : _state(std::make_shared<State>(State{check, LinkPreviewFetcher(check, std::move(tls)), {}, {}}))
{}

QCoro::Task<std::optional<LinkPreviewSnapshot>> LinkPreviewService::resolveForText(std::optional<QString> text)
{
    // The lookup holds its own reference to the state, so it can finish after the service is
    // destroyed.
    return _resolve(_state, std::move(text));
}

QCoro::Task<std::optional<LinkPreviewSnapshot>> LinkPreviewService::_resolve(std::shared_ptr<State> state,
                                                                             std::optional<QString> text)
{
    const auto found = WebAddressPattern::firstHttpUrl(text);
    if (!found) {
        co_return std::nullopt;
    }
    const auto url = _parsePreviewUrl(*found);
    if (!url) {
        co_return std::nullopt;
    }
    // The host is checked (and resolved) on every call, before the cache is consulted.
    const auto address = co_await state->check.check(*url);
    if (!address) {
        co_return std::nullopt;
    }
    const QString key = url->toString(QUrl::FullyEncoded);
    const qint64 nowMs = Clock::instance().nowMs();
    // Counted from before the fetch, so a slow fetch shortens the time its entry is served.
    const qint64 expiresAtMs = nowMs + std::chrono::milliseconds(cacheLifetime).count();

    // An entry is stale from the very millisecond it expires, and is then overwritten by a later
    // insert. A cached nullopt is served too, which keeps a failing page from being fetched again
    // at once.
    if (const auto cached = state->cache.constFind(key); cached != state->cache.cend() && cached->expiresAtMs > nowMs) {
        co_return cached->snapshot;
    }
    // A path such as "/cat.jpg" is answered from the address alone, without a page fetch.
    if (const auto direct = _buildDirectMediaPreview(*url)) {
        state->cache.insert(key, CachedPreviewEntry{direct, expiresAtMs});
        co_return direct;
    }
    // When nothing is pending, no co_await lies between this test and the insert below, so two
    // lookups cannot both start a fetch for the same key.
    if (const auto pending = state->inFlight.value(key)) {
        while (!pending->done) {
            co_await pending->wakeup.wait();
        }
        // A copy: QCoro moves from a non-const lvalue given to co_return, and others share this one.
        const std::optional<LinkPreviewSnapshot> shared = pending->result;
        co_return shared;
    }

    auto pending = std::make_shared<PendingFetch>();
    state->inFlight.insert(key, pending);
    // The steps below rely on fetch() turning failures into nullopt: an exception here would leave
    // the entry in the table and its waiters asleep.
    pending->result = co_await state->fetcher.fetch(*url, *address);
    pending->done = true;
    // The cache is filled before the running entry goes, with no suspension between, so a new
    // lookup finds one or the other.
    state->cache.insert(key, CachedPreviewEntry{pending->result, expiresAtMs});
    state->inFlight.remove(key);
    pending->wakeup.notify();
    const std::optional<LinkPreviewSnapshot> result = pending->result;
    co_return result;
}

std::optional<QUrl> LinkPreviewService::_parsePreviewUrl(const QString &text)
{
    const QUrl url(text);
    // Turns away relative addresses and forms without a host part, such as "mailto:".
    if (!url.isValid() || url.scheme().isEmpty() || url.authority().isEmpty()) {
        return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return std::nullopt;
    }
    return url.adjusted(QUrl::RemoveFragment);
}

std::optional<LinkPreviewSnapshot> LinkPreviewService::_buildDirectMediaPreview(const QUrl &url)
{
    // Lower-cased for the comparison only; the title and the snapshot's address keep their own
    // case.
    const QString path = url.path(QUrl::FullyEncoded).toLower();
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || !mediaExtensions.contains(path.mid(dot))) {
        return std::nullopt;
    }
    const QString text = url.toString(QUrl::FullyEncoded);
    return LinkPreviewSnapshot{text, _deriveFileTitle(url), std::nullopt, LinkPreviewParser::humanizeHostname(text)};
}

std::optional<QString> LinkPreviewService::_deriveFileTitle(const QUrl &url)
{
    // Decoded for display: "my%20cat.jpg" becomes "my cat.jpg".
    const QString name = url.fileName(QUrl::FullyDecoded).trimmed();
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return LinkPreviewParser::normalizePreviewText(name, LinkPreviewParser::maxTitleLength);
}
