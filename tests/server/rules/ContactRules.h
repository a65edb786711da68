#pragma once

#include "protocol/ContactMessages.h"
#include "server/Caller.h"
#include "server/RequestOutcome.h"
#include "server/state/UserPresence.h"
#include "server/state/UserProfile.h"

#include <functional>
#include <optional>

namespace devserver {

class ServerStore;

// Looking users up, contacts, call privacy, the roster, private conversations and profiles.
class ContactRules
{
public:
    using PresenceLookup = std::function<UserPresence(qint64 uin)>;

    // Without a presence lookup, presence comes from the server's connections and devices.
    explicit ContactRules(ServerStore &store, PresenceLookup presence = {});

    // By username when one is given and the UIN is 0; code 11 when nobody matches.
    RequestOutcome lookupUser(const Caller &caller, qint64 uin, const std::optional<QString> &username);
    // action 1 adds, 2 removes; the reply says whether anything changed.
    RequestOutcome updateContact(const Caller &caller, int action, qint64 uin);
    RequestOutcome listContacts(const Caller &caller);
    RequestOutcome setCallPrivacyPolicy(const Caller &caller, qint64 uin, int policy);
    RequestOutcome listCallPrivacyPolicies(const Caller &caller);
    RequestOutcome listConversations(const Caller &caller);
    RequestOutcome startPm(const Caller &caller, qint64 peerUin);
    // Removes a private or task conversation and its history from the caller's view.
    RequestOutcome deleteConversation(const Caller &caller, qint64 conversationId);
    RequestOutcome updateProfile(const Caller &caller, const ProfileChanges &changes);

private:
    const UserProfile &_requireUser(qint64 uin) const;

    ServerStore &_store;
    PresenceLookup _presence;
};

} // namespace devserver
