/*
 * Sorts a link into a card description without any network access. fromUrl() lower-cases the host
 * and path, then tries file extensions first, service hosts second, and falls back to a generic
 * globe card. The first match returns, so the order of the tests is part of the result.
 */
#include "media/LinkPreviewDescriptor.h"

#include <QStringList>

namespace {

using Kind = LinkPreviewKind;
using Icon = LinkPreviewIcon;

// From the path's last "." to its end, as the table compares it ("" without a dot).
QString pathExtension(const QString &path)
{
    // The last dot may sit in a directory name: "/v1.2/page" gives ".2/page", which matches no
    // candidate and does no harm.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot);
}

// A null label becomes nullopt, which keeps "no service name" apart from an empty name.
LinkPreviewDescriptor row(Kind kind, const char *label, Icon icon, std::optional<Icon> overlay, double ratio)
{
    return LinkPreviewDescriptor({.kind = kind,
                                  .label = label ? std::optional<QString>(QString::fromUtf8(label)) : std::nullopt,
                                  .icon = icon,
                                  .overlayIcon = overlay,
                                  .aspectRatio = ratio});
}

bool oneOf(const QString &extension, std::initializer_list<const char *> candidates)
{
    for (const char *candidate : candidates) {
        if (extension == QLatin1String(candidate)) {
            return true;
        }
    }
    return false;
}

} // namespace

LinkPreviewDescriptor LinkPreviewDescriptor::fromUrl(const QUrl &url, const LinkServiceHosts &hosts)
{
    // Serves both links that cannot be read and those that no test below matches.
    const auto generic = row(Kind::generic, nullptr, Icon::globe, std::nullopt, 1.91);
    if (!url.isValid() || url.isEmpty()) {
        return generic;
    }
    const QString host = url.host().toLower();
    // Only the path is searched for an extension, so "/page?f=a.png" is not an image, while
    // "/A.PNG" is.
    const QString path = url.path().toLower();
    const QString extension = pathExtension(path);
    const auto under = [&host](const QString &domain) { return LinkServiceHosts::isHostOrSubdomain(host, domain); };

    // These extension tests precede the hosts, so a ".jpg" on a video service's host becomes an
    // unlabelled image card.
    if (oneOf(extension, {".jpg", ".jpeg", ".png", ".webp", ".gif"})) {
        return row(Kind::image, nullptr, Icon::photo, std::nullopt, 1.18);
    }
    if (oneOf(extension, {".mp4", ".webm", ".mov", ".m4v", ".mkv"})) {
        return row(Kind::video, nullptr, Icon::playOutlined, Icon::playFilled, 1.78);
    }
    if (oneOf(extension, {".mp3", ".m4a", ".aac", ".ogg", ".oga", ".wav", ".flac"})) {
        return row(Kind::audio, nullptr, Icon::equalizer, Icon::playFilled, 1.78);
    }
    // The short host must match exactly, whereas the main domain goes through the subdomain test.
    if (host == hosts.youTubeShort || under(hosts.youTubeMain)) {
        return row(Kind::video, "YouTube", Icon::playOutlined, Icon::playFilled, 1.78);
    }
    if (under(hosts.ruTube)) {
        return row(Kind::video, "RuTube", Icon::videoOnDemand, Icon::playFilled, 1.78);
    }
    // The main VK domain carries more than videos, so it needs the "/video" path prefix as well;
    // "/audio" paths go on to the last test, and other paths end as generic.
    if (under(hosts.vkVideo) || (under(hosts.vkMain) && path.startsWith(QLatin1String("/video")))) {
        return row(Kind::video, "VK Video", Icon::videoOnDemand, Icon::playFilled, 1.78);
    }
    if (under(hosts.soundCloudMain)) {
        return row(Kind::audio, "SoundCloud", Icon::equalizer, Icon::playFilled, 1.78);
    }
    if (under(hosts.ok)) {
        return row(Kind::video, "OK", Icon::videoOnDemand, Icon::playFilled, 1.78);
    }
    if (under(hosts.kinopoisk)) {
        return row(Kind::generic, "Kinopoisk", Icon::film, std::nullopt, 1.78);
    }
    if (under(hosts.yandexMusic)) {
        return row(Kind::audio, "Yandex Music", Icon::album, Icon::playFilled, 1.78);
    }
    if (under(hosts.appleMusic)) {
        return row(Kind::audio, "Apple Music", Icon::album, Icon::playFilled, 1.78);
    }
    if (under(hosts.spotify)) {
        return row(Kind::audio, "Spotify", Icon::album, Icon::playFilled, 1.78);
    }
    // Compares the host for equality, unlike the video test above, so a subdomain of vkMain does
    // not match here.
    if (host == hosts.vkMain && path.startsWith(QLatin1String("/audio"))) {
        return row(Kind::audio, "VK Music", Icon::album, Icon::playFilled, 1.78);
    }
    return generic;
}
