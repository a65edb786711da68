#pragma once

#include "server/CallSettings.h"
#include "server/ServerAccounts.h"
#include "server/ServerConnections.h"
#include "server/ServerInvites.h"
#include "server/ServerLinkCodes.h"
#include "server/ServerPrekeys.h"
#include "server/ServerSettings.h"
#include "server/state/CallRegistry.h"
#include "server/state/ContactBook.h"
#include "server/state/ConversationStore.h"
#include "server/state/GroupCallRegistry.h"
#include "server/state/MessageLog.h"
#include "server/state/TaskStore.h"
#include "server/state/UserDirectory.h"
#include "server/state/UserPresence.h"

#include <QList>

namespace devserver {

// The development server's state, shared by its request handlers: its settings, the accounts with
// their devices and tokens, device links, invite PINs, published prekeys, the open connections
// with who is signed in on each, and everything the accounts say and do: profiles, contacts,
// conversations, messages, tasks, calls and group voice rooms.
class ServerStore
{
public:
    const ServerSettings &settings() const { return _settings; }
    void setRegistrationMode(ServerRegistrationMode mode) { _settings.registrationMode = mode; }
    void setMediaBaseUrl(std::optional<QString> url) { _settings.mediaBaseUrl = std::move(url); }
    CallSettings &callSettings() { return _callSettings; }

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

    UserDirectory &users() { return _users; }
    // The public profile of a UIN: an account's (made on first use), or one set up by hand;
    // nothing for a UIN that is neither.
    const UserProfile *profile(qint64 uin) { return _accounts.exists(uin) ? &_users.ensure(uin) : _users.find(uin); }
    // How a member or peer shows, also when its account is gone.
    UserProfile shownProfile(qint64 uin)
    {
        const UserProfile *p = profile(uin);
        return p ? *p : UserDirectory::placeholder(uin);
    }
    UserPresence presenceOf(qint64 uin) const;

    ContactBook &contacts() { return _contacts; }
    ConversationStore &conversations() { return _conversations; }
    MessageLog &messages() { return _messages; }
    TaskStore &tasks() { return _tasks; }
    CallRegistry &calls() { return _calls; }
    GroupCallRegistry &rooms() { return _rooms; }

private:
    ServerSettings _settings;
    CallSettings _callSettings;
    ServerAccounts _accounts;
    ServerLinkCodes _linkCodes;
    ServerInvites _invites;
    ServerPrekeys _prekeys;
    ServerConnections _connections;
    UserDirectory _users;
    ContactBook _contacts;
    ConversationStore _conversations;
    MessageLog _messages;
    TaskStore _tasks;
    CallRegistry _calls;
    GroupCallRegistry _rooms;
};

} // namespace devserver
