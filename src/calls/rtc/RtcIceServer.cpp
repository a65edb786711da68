/*
 * Turns an ICE server entry into a map, testing whether each optional is set, not its text.
 */
#include "calls/rtc/RtcIceServer.h"

QVariantMap RtcIceServer::toMap() const
{
    QVariantMap map{{QStringLiteral("urls"), urls}};
    if (username) {
        map.insert(QStringLiteral("username"), *username);
    }
    if (credential) {
        map.insert(QStringLiteral("credential"), *credential);
    }
    return map;
}
