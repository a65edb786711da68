/*
 * Derives presence from two sources: open connections decide whether the account is online, and
 * the newest time among its devices, revoked ones included, becomes its last-seen time.
 */
#include "server/ServerStore.h"

#include <algorithm>

namespace devserver {

UserPresence ServerStore::presenceOf(qint64 uin) const
{
    UserPresence presence;
    presence.isOnline = !_connections.ofAccount(uin).isEmpty();
    if (const ServerAccount *account = _accounts.find(uin)) {
        qint64 lastSeenMs = 0;
        for (const auto &device : account->devices) {
            lastSeenMs = std::max(lastSeenMs, device.lastSeenMs);
        }
        // Zero means no recorded time, so the field stays unset.
        if (lastSeenMs > 0) {
            presence.lastSeenAt = QDateTime::fromMSecsSinceEpoch(lastSeenMs);
        }
    }
    return presence;
}

} // namespace devserver
