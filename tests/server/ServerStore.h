#pragma once

#include "server/ServerAccounts.h"
#include "server/ServerConnections.h"
#include "server/ServerInvites.h"
#include "server/ServerLinkCodes.h"
#include "server/ServerPrekeys.h"
#include "server/ServerSettings.h"

#include <QList>

// The development server's state, shared by its request handlers: its settings, the accounts with
// their devices and tokens, device links, invite PINs, published prekeys, and the open connections
// with who is signed in on each.
class ServerStore
{
public:
    const ServerSettings &settings() const { return _settings; }
    void setRegistrationMode(ServerRegistrationMode mode) { _settings.registrationMode = mode; }
    void setMediaBaseUrl(std::optional<QString> url) { _settings.mediaBaseUrl = std::move(url); }

    ServerAccounts &accounts() { return _accounts; }
    const ServerAccounts &accounts() const { return _accounts; }
    ServerLinkCodes &linkCodes() { return _linkCodes; }
    ServerInvites &invites() { return _invites; }
    ServerPrekeys &prekeys() { return _prekeys; }
    const ServerPrekeys &prekeys() const { return _prekeys; }
    ServerConnections &connections() { return _connections; }
    const ServerConnections &connections() const { return _connections; }

    // The open connections signed in to the account, except `except`.
    QList<ServerConnection *> connectionsOf(qint64 uin, const ServerConnection *except = nullptr) const
    {
        return _connections.ofAccount(uin, except);
    }

private:
    ServerSettings _settings;
    ServerAccounts _accounts;
    ServerLinkCodes _linkCodes;
    ServerInvites _invites;
    ServerPrekeys _prekeys;
    ServerConnections _connections;
};
