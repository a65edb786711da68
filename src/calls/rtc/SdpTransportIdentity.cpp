/*
 * Scans a session description once and keeps the first non-empty value of each attribute; one that
 * never appears leaves its field empty.
 */
#include "calls/rtc/SdpTransportIdentity.h"

#include <QStringList>

SdpTransportIdentity SdpTransportIdentity::fromSdp(const QString &sdp)
{
    SdpTransportIdentity identity;
    const auto take = [](QString &field, const QString &line, QLatin1String prefix) {
        // A bare "a=ice-ufrag:" leaves the field empty, so a later line can still fill it.
        if (field.isEmpty() && line.startsWith(prefix)) {
            field = line.mid(prefix.size()).trimmed();
        }
    };
    for (const QString &raw : sdp.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        take(identity.iceUfrag, line, QLatin1String("a=ice-ufrag:"));
        take(identity.icePwd, line, QLatin1String("a=ice-pwd:"));
        take(identity.fingerprint, line, QLatin1String("a=fingerprint:"));
    }
    return identity;
}
