/*
 * Translates the configured ICE servers, in order, into addresses with "//" after the scheme. Each
 * entry is split at its first colon, and entries without a scheme or with one not handled here are
 * skipped.
 */
#include "calls/rtc/WebrtcbinIceSettings.h"

#include <QUrl>

namespace {

// "scheme:rest" with the scheme in lower case, or nothing when there is no scheme.
std::optional<std::pair<QString, QString>> splitScheme(const QString &url)
{
    const QString trimmed = url.trimmed();
    const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
    // A colon in first place means an empty scheme, which counts as none.
    if (colon <= 0) {
        return std::nullopt;
    }
    return std::make_pair(trimmed.left(colon).toLower(), trimmed.mid(colon + 1));
}

QString encoded(const std::optional<QString> &text)
{
    // Encoding keeps a ":" or "@" inside a credential from being read as a separator; a missing
    // one becomes empty text.
    return QString::fromLatin1(QUrl::toPercentEncoding(text.value_or(QString())));
}

} // namespace

WebrtcbinIceSettings WebrtcbinIceSettings::from(const RtcConfiguration &configuration)
{
    WebrtcbinIceSettings settings;
    settings.relayOnly = configuration.iceTransportPolicy == RtcIceTransportPolicy::relay;
    for (const RtcIceServer &server : configuration.iceServers) {
        const auto parts = splitScheme(server.urls);
        if (!parts) {
            continue;
        }
        const auto &[scheme, rest] = *parts;
        // "turn:host:port?transport=tcp" carries no "//"; a configured "turn://host" does.
        const QString address = rest.startsWith(QLatin1String("//")) ? rest.mid(2) : rest;
        if (scheme == QLatin1String("stun")) {
            if (!settings.stunServer) {
                settings.stunServer = QStringLiteral("stun://") + address;
            }
        } else if (scheme == QLatin1String("turn") || scheme == QLatin1String("turns")) {
            settings.turnServers.append(scheme + QStringLiteral("://") + encoded(server.username) + QLatin1Char(':')
                                        + encoded(server.credential) + QLatin1Char('@') + address);
        }
    }
    return settings;
}
