/*
 * Renders the configuration as a variant map with the servers in list order; an empty list still
 * gives an "iceServers" entry, and the default policy shows only as a missing key.
 */
#include "calls/rtc/RtcConfiguration.h"

#include <QVariantList>

QVariantMap RtcConfiguration::toMap() const
{
    QVariantList servers;
    for (const RtcIceServer &server : iceServers) {
        servers.append(server.toMap());
    }
    QVariantMap map{{QStringLiteral("iceServers"), servers},
                    {QStringLiteral("sdpSemantics"), QStringLiteral("unified-plan")}};
    if (iceTransportPolicy == RtcIceTransportPolicy::relay) {
        map.insert(QStringLiteral("iceTransportPolicy"), QStringLiteral("relay"));
    }
    return map;
}
