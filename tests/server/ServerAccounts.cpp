/*
 * Keeps the accounts in a map ordered by UIN, each with its devices and their tokens. New
 * accounts, further devices and recoveries all go through _newDevice, which signs the device in
 * with fresh tokens that checkAccessToken and refresh later look up. Revoking only marks a device,
 * whereas remove erases the whole account. The pointers that find and findDevice return lead into
 * this storage, so don't keep them across a call that adds devices or removes the account.
 */
#include "server/ServerAccounts.h"

#include "platform/Clock.h"
#include "server/ServerSecrets.h"

namespace devserver {

ServerIdentity ServerAccounts::create(const QString &deviceLabel, const QString &platform)
{
    ServerAccount account;
    // The counter only goes up, so the first accounts get 100001 and 100002, and a removed
    // account's UIN is not handed out again.
    account.uin = _nextUin++;
    account.recoverySecret = ServerSecrets::recoverySecret();
    account.devices.append(_newDevice(deviceLabel, platform));
    // Must be taken before the next line moves the account away.
    const ServerIdentity identity{account.uin, account.devices.first().deviceId};
    _accounts.emplace(account.uin, std::move(account));
    return identity;
}

std::optional<ServerIdentity> ServerAccounts::addDevice(qint64 uin, const QString &deviceLabel, const QString &platform)
{
    const auto it = _accounts.find(uin);
    if (it == _accounts.end()) {
        return std::nullopt;
    }
    it->second.devices.append(_newDevice(deviceLabel, platform));
    return ServerIdentity{uin, it->second.devices.last().deviceId};
}

std::optional<ServerIdentity> ServerAccounts::recover(qint64 uin, const QString &recoverySecret, const QString &deviceLabel,
                                                      const QString &platform)
{
    const ServerAccount *account = find(uin);
    // The null test comes first because the secret is read through the pointer. A successful
    // recovery leaves the existing devices and the secret as they are.
    if (!account || !ServerSecrets::equal(account->recoverySecret, recoverySecret)) {
        return std::nullopt;
    }
    return addDevice(uin, deviceLabel, platform);
}

const ServerAccount *ServerAccounts::find(qint64 uin) const
{
    const auto it = _accounts.find(uin);
    return it == _accounts.end() ? nullptr : &it->second;
}

QList<qint64> ServerAccounts::uins() const
{
    QList<qint64> out;
    // std::map iterates in key order, which gives the ascending result.
    for (const auto &[uin, account] : _accounts) {
        out.append(uin);
    }
    return out;
}

const ServerDevice *ServerAccounts::findDevice(const QString &deviceId, qint64 *owner) const
{
    for (const auto &[uin, account] : _accounts) {
        if (const ServerDevice *device = account.device(deviceId)) {
            // The owner is written only on a match, so otherwise the caller's initial value stays.
            if (owner) {
                *owner = uin;
            }
            return device;
        }
    }
    return nullptr;
}

bool ServerAccounts::isLive(const ServerIdentity &identity) const
{
    // The device is sought only within the identity's own account, so a UIN paired with another
    // account's device is not live.
    const ServerAccount *account = find(identity.uin);
    const ServerDevice *device = account ? account->device(identity.deviceId) : nullptr;
    return device && !device->revoked;
}

ServerAccounts::TokenCheck ServerAccounts::checkAccessToken(const QString &accessToken, const std::optional<QString> &deviceId) const
{
    // Searches the devices of all accounts, revoked ones included, and the first matching token
    // decides the result.
    for (const auto &[uin, account] : _accounts) {
        for (const auto &device : account.devices) {
            if (!ServerSecrets::equal(device.accessToken, accessToken)) {
                continue;
            }
            const ServerIdentity identity{uin, device.deviceId};
            if (deviceId && *deviceId != device.deviceId) {
                return {}; // somebody else's token
            }
            // Revocation is tested before expiry, so a revoked device is reported as revoked even
            // when its token has also run out.
            if (device.revoked) {
                return {TokenStatus::revoked, identity};
            }
            // The expiry moment itself counts as expired: with the default hour, a token issued at
            // 1000 ms is valid through 3600999 and expired at 3601000.
            if (Clock::instance().nowMs() >= device.accessExpiresAtMs) {
                return {TokenStatus::expired, identity};
            }
            return {TokenStatus::valid, identity};
        }
    }
    return {};
}

ServerAccounts::TokenCheck ServerAccounts::refresh(const QString &refreshToken, const QString &deviceId)
{
    // The device is found by its ID and the token compared afterwards. An unknown device and a
    // wrong token give the same unknown result, and revocation is reported only to a caller with
    // the matching token.
    qint64 uin = 0;
    ServerDevice *device = _device(deviceId, &uin);
    if (!device || !ServerSecrets::equal(device->refreshToken, refreshToken)) {
        return {};
    }
    const ServerIdentity identity{uin, device->deviceId};
    if (device->revoked) {
        return {TokenStatus::revoked, identity};
    }
    // Changes the tokens and the expiry time only; the device ID and session ID stay the same.
    _issueTokens(*device);
    return {TokenStatus::valid, identity};
}

bool ServerAccounts::revoke(qint64 uin, const QString &deviceId)
{
    qint64 owner = 0;
    ServerDevice *device = _device(deviceId, &owner);
    // A device of another account and one already revoked both give false, so true means that this
    // call changed something.
    if (!device || owner != uin || device->revoked) {
        return false;
    }
    device->revoked = true;
    return true;
}

QList<ServerDevice> ServerAccounts::remove(qint64 uin)
{
    const auto it = _accounts.find(uin);
    if (it == _accounts.end()) {
        return {};
    }
    // Copied first, because erasing the account destroys its list.
    QList<ServerDevice> devices = it->second.devices;
    _accounts.erase(it);
    return devices;
}

void ServerAccounts::touch(const ServerIdentity &identity)
{
    if (ServerDevice *device = _device(identity.deviceId)) {
        device->lastSeenMs = Clock::instance().nowMs();
    }
}

ServerDevice *ServerAccounts::_device(const QString &deviceId, qint64 *owner)
{
    // Shares the search with the const lookup. Casting const away is valid because this method is
    // not const, so the devices it reaches are modifiable.
    return const_cast<ServerDevice *>(findDevice(deviceId, owner));
}

ServerDevice ServerAccounts::_newDevice(const QString &deviceLabel, const QString &platform) const
{
    ServerDevice device;
    device.deviceId = ServerSecrets::uuid();
    device.label = deviceLabel;
    device.platform = platform;
    device.sessionId = ServerSecrets::uuid();
    device.lastSeenMs = Clock::instance().nowMs();
    _issueTokens(device);
    return device;
}

// Replaces both tokens together, which is what ends the old ones. The expiry is fixed here, so a
// later change of lifetime does not affect tokens already issued.
void ServerAccounts::_issueTokens(ServerDevice &device) const
{
    device.accessToken = ServerSecrets::token();
    device.refreshToken = ServerSecrets::token();
    device.accessExpiresAtMs = Clock::instance().nowMs() + _accessTokenLifetime.count();
}

} // namespace devserver
