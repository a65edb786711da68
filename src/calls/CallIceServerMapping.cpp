/*
 * Picks the ICE servers for a call, converts them to peer connection entries and classifies them
 * by URL scheme.
 */
#include "calls/CallIceServerMapping.h"

#include "protocol/ServerDefaults.h"

namespace CallIceServerMapping {

namespace {

// Used for comparing only; toRtcIceServer passes the URL on exactly as received.
QString normalizedUrl(const CallIceServer &server)
{
    return server.url.trimmed().toLower();
}

} // namespace

QList<CallIceServer> serversOrDefault(const QList<CallIceServer> &servers)
{
    if (!servers.isEmpty()) {
        return servers;
    }
    if (const auto stun = ServerDefaults::configuredStunServerUrl()) {
        return {CallIceServer{*stun, std::nullopt, std::nullopt}};
    }
    return {};
}

RtcIceServer toRtcIceServer(const CallIceServer &server)
{
    return RtcIceServer{server.url, server.username, server.credential};
}

bool isTurnLikeServer(const CallIceServer &server)
{
    const QString url = normalizedUrl(server);
    // Both prefixes are needed: "turns:" does not begin with "turn:", since its fifth character is
    // an "s".
    return url.startsWith(QLatin1String("turn:")) || url.startsWith(QLatin1String("turns:"));
}

bool isSecureTurnServer(const CallIceServer &server)
{
    return normalizedUrl(server).startsWith(QLatin1String("turns:"));
}

} // namespace CallIceServerMapping
