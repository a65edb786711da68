/*
 * Keeps one entry per device id, holding the bundle and an ordered map of one-time prekeys.
 * Publishing fills the map and taking empties it from the front, so the map is the single source
 * of the one-time prekeys handed out.
 */
#include "server/ServerPrekeys.h"

namespace devserver {

int ServerPrekeys::publish(const FetchedPrekeyBundle &identity, const QList<E2eOneTimePrekey> &oneTimePrekeys)
{
    Published &device = _devices[identity.deviceId];
    if (device.identity.identityPublicKey != identity.identityPublicKey
        || device.identity.identityAgreementPublicKey != identity.identityAgreementPublicKey) {
        device.oneTimePrekeys.clear();
    }
    device.identity = identity;
    // Cleared because take copies this bundle: a one-time prekey left in it would go out again
    // whenever the stock is empty.
    device.identity.oneTimePrekeyId.reset();
    device.identity.oneTimePrekeyPublic.reset();
    for (const auto &prekey : oneTimePrekeys) {
        device.oneTimePrekeys[prekey.id] = prekey.publicKey;
    }
    return int(device.oneTimePrekeys.size());
}

std::optional<FetchedPrekeyBundle> ServerPrekeys::take(const QString &deviceId)
{
    const auto it = _devices.find(deviceId);
    if (it == _devices.end()) {
        return std::nullopt;
    }
    FetchedPrekeyBundle bundle = it->identity;
    // With no stock left the bundle still goes out, just without a one-time prekey.
    if (!it->oneTimePrekeys.empty()) {
        const auto first = it->oneTimePrekeys.begin();
        bundle.oneTimePrekeyId = first->first;
        bundle.oneTimePrekeyPublic = first->second;
        it->oneTimePrekeys.erase(first);
    }
    return bundle;
}

int ServerPrekeys::stock(const QString &deviceId) const
{
    const auto it = _devices.find(deviceId);
    return it == _devices.end() ? 0 : int(it->oneTimePrekeys.size());
}

} // namespace devserver
