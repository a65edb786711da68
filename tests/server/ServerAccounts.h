#pragma once

#include "server/ServerAccount.h"
#include "server/ServerIdentity.h"

#include <QList>
#include <QString>

#include <chrono>
#include <map>
#include <optional>

namespace devserver {

// The accounts of the development server: UINs, devices, tokens and recovery secrets. Times come
// from Clock::instance(), so a test's fake clock makes access tokens expire.
class ServerAccounts
{
public:
    static constexpr std::chrono::milliseconds defaultAccessTokenLifetime = std::chrono::hours(1);
    static constexpr qint64 firstUin = 100001;

    // What a token lookup found.
    enum class TokenStatus { valid, unknown, expired, revoked };
    struct TokenCheck
    {
        TokenStatus status = TokenStatus::unknown;
        ServerIdentity identity; // set unless unknown
    };

    // Applies to tokens issued from now on.
    void setAccessTokenLifetime(std::chrono::milliseconds lifetime) { _accessTokenLifetime = lifetime; }

    // A new account with its first device, signed in: yields the identity of that device.
    ServerIdentity create(const QString &deviceLabel, const QString &platform);
    // A further device of an existing account, signed in; nothing when the account is gone.
    std::optional<ServerIdentity> addDevice(qint64 uin, const QString &deviceLabel, const QString &platform);
    // A further device for whoever knows the account's recovery secret; nothing for an unknown UIN
    // or a wrong secret (the two are not told apart).
    std::optional<ServerIdentity> recover(qint64 uin, const QString &recoverySecret, const QString &deviceLabel, const QString &platform);

    const ServerAccount *find(qint64 uin) const;
    bool exists(qint64 uin) const { return find(uin) != nullptr; }
    // UINs of every account, ascending.
    QList<qint64> uins() const;
    // The device, and the account it belongs to, or nothing.
    const ServerDevice *findDevice(const QString &deviceId, qint64 *owner = nullptr) const;
    // Whether the identity still names a device that may make requests.
    bool isLive(const ServerIdentity &identity) const;

    // Resuming: the access token, of the given device when one is named.
    TokenCheck checkAccessToken(const QString &accessToken, const std::optional<QString> &deviceId) const;
    // Rotates the tokens of the device that holds this refresh token; the old one stops working.
    // Yields the device with its new tokens when the token was valid.
    TokenCheck refresh(const QString &refreshToken, const QString &deviceId);

    // Marks a live device of the account revoked; false when it is not one.
    bool revoke(qint64 uin, const QString &deviceId);
    // Removes the account and its devices; yields the devices it had, revoked ones included.
    QList<ServerDevice> remove(qint64 uin);
    void touch(const ServerIdentity &identity);

private:
    ServerDevice *_device(const QString &deviceId, qint64 *owner = nullptr);
    ServerDevice _newDevice(const QString &deviceLabel, const QString &platform) const;
    void _issueTokens(ServerDevice &device) const;

    std::map<qint64, ServerAccount> _accounts;
    qint64 _nextUin = firstUin;
    std::chrono::milliseconds _accessTokenLifetime = defaultAccessTokenLifetime;
};

} // namespace devserver
