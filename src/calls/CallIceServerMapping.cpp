#include "calls/CallIceServerMapping.h"

namespace CallIceServerMapping {

namespace {

QString normalizedUrl(const CallIceServer &server)
{
    return server.url.trimmed().toLower();
}

} // namespace

RtcIceServer toRtcIceServer(const CallIceServer &server)
{
    return RtcIceServer{server.url, server.username, server.credential};
}

bool isTurnLikeServer(const CallIceServer &server)
{
    const QString url = normalizedUrl(server);
    return url.startsWith(QLatin1String("turn:")) || url.startsWith(QLatin1String("turns:"));
}

bool isSecureTurnServer(const CallIceServer &server)
{
    return normalizedUrl(server).startsWith(QLatin1String("turns:"));
}

} // namespace CallIceServerMapping
