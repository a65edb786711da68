#pragma once

#include "server/Caller.h"
#include "server/RequestOutcome.h"
#include "server/state/ServerConversation.h"

#include <QList>
#include <QString>

#include <optional>

struct StateEvent;

namespace devserver {

class ServerStore;

// Groups and channels: who may invite, remove, promote, restrict or ban whom. Owners act on
// admins and members, admins on members only; only the owner hands out roles, and handing out the
// owner role hands over ownership (the previous owner stays as an admin).
class GroupRules
{
public:
    explicit GroupRules(ServerStore &store) : _store(store) {}

    RequestOutcome createGroup(const Caller &caller, const QString &title, const QList<qint64> &memberUins);
    RequestOutcome createChannel(const Caller &caller, const QString &title);

    // `kind` is ServerConversation::group or ::channel: a request of one kind does not find the other.
    RequestOutcome invite(const Caller &caller, int kind, qint64 conversationId, qint64 uin);
    RequestOutcome removeMember(const Caller &caller, int kind, qint64 conversationId, qint64 memberUin);
    RequestOutcome leave(const Caller &caller, int kind, qint64 conversationId);
    RequestOutcome setAvatar(const Caller &caller, int kind, qint64 conversationId, const QString &avatarRef);
    RequestOutcome setRole(const Caller &caller, int kind, qint64 conversationId, qint64 memberUin, int role);
    RequestOutcome setMemberPolicy(const Caller &caller, int kind, qint64 conversationId, qint64 memberUin,
                                   std::optional<bool> canSend, std::optional<bool> banned);
    RequestOutcome listMembers(const Caller &caller, int kind, qint64 conversationId);

private:
    ServerConversation &_conversation(int kind, qint64 conversationId);
    ServerConversation &_readable(const Caller &caller, int kind, qint64 conversationId);
    ServerMember &_moderatedMember(const Caller &caller, ServerConversation &conversation, qint64 memberUin);
    QString _checkedTitle(const QString &title) const;
    QByteArray _memberList(const ServerConversation &conversation);
    // A state push about the conversation to its audience (and to `alsoTo`), except the acting device.
    ServerPush _statePush(const Caller &caller, const ServerConversation &conversation, const StateEvent &event,
                          std::optional<qint64> alsoTo = std::nullopt) const;
    StateEvent _event(int kind, const ServerConversation &conversation, std::optional<qint64> targetUin) const;

    ServerStore &_store;
};

} // namespace devserver
