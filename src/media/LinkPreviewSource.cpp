/*
 * Picks the link that a message's preview card stands for and decides which links may be opened.
 * sourceUrl weighs the stored URL against what textLink finds in the message, and
 * usesStoredMetadata then compares that choice with the stored URL again. No state is kept between
 * the calls, so both need the same stored URL and the same host table to agree.
 */
#include "media/LinkPreviewSource.h"

#include "media/LinkPreviewDescriptor.h"
#include "net/WebAddressPattern.h"

namespace {

bool isWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

std::optional<QUrl> parsed(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.authority().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

} // namespace

std::optional<QString> LinkPreviewSource::textLink(const QString &text)
{
    const auto first = WebAddressPattern::firstHttpUrl(text);
    if (!first) {
        return std::nullopt;
    }
    const auto url = parsed(*first);
    if (!url || !isWebScheme(*url)) {
        return std::nullopt;
    }
    // The text as found is returned, not the QUrl written out again, because usesStoredMetadata
    // compares links character by character.
    return first;
}

bool LinkPreviewSource::isWrapperLink(const QUrl &url, const LinkServiceHosts &hosts)
{
    if (url.authority().isEmpty()) {
        return false;
    }
    const QString host = url.host().toLower();
    return host == hosts.yandexSso || host.endsWith(QLatin1Char('.') + hosts.yandexSignIn)
           || LinkServiceHosts::isHostOrSubdomain(host, hosts.vkLogin);
}

std::optional<QString> LinkPreviewSource::sourceUrl(const std::optional<QString> &storedUrl, const QString &text,
                                                    const LinkServiceHosts &hosts)
{
    const std::optional<QString> stored = storedUrl ? std::optional<QString>(storedUrl->trimmed()) : std::nullopt;
    const std::optional<QString> fromText = textLink(text);
    if (!fromText) {
        return stored;
    }
    if (!stored || stored->isEmpty()) {
        return fromText;
    }
    const QUrl storedParsed(*stored);
    if (isWrapperLink(storedParsed, hosts)) {
        return fromText;
    }
    const QUrl textParsed(*fromText);
    if (!storedParsed.isValid() || !textParsed.isValid()) {
        return stored;
    }
    const auto textLabel = LinkPreviewDescriptor::fromUrl(textParsed, hosts).label();
    const auto storedLabel = LinkPreviewDescriptor::fromUrl(storedParsed, hosts).label();
    // The text wins only with a label of its own that the stored link does not share, so two links
    // to the same service keep the stored one.
    if (textLabel && textLabel != storedLabel) {
        return fromText;
    }
    return stored;
}

bool LinkPreviewSource::usesStoredMetadata(const std::optional<QString> &storedUrl,
                                           const std::optional<QString> &sourceUrl, const LinkServiceHosts &hosts)
{
    const QString stored = storedUrl.value_or(QString()).trimmed();
    const QString source = sourceUrl.value_or(QString()).trimmed();
    return !stored.isEmpty() && !source.isEmpty() && !isWrapperLink(QUrl(stored), hosts) && stored == source;
}

std::optional<QUrl> LinkPreviewSource::openableLink(const QString &url)
{
    const auto link = parsed(url.trimmed());
    // An authority may also carry user info and a port, so the host is tested separately.
    if (!link || !isWebScheme(*link) || link->host().isEmpty()) {
        return std::nullopt;
    }
    return link;
}
