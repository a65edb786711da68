/*
 * Applies membership, role, avatar and posting changes to stored groups and channels and announces
 * them to their audience. Requests pass through helpers that narrow step by step: the right kind
 * of conversation, then read access, then rank over the member concerned. These hand back
 * references into the store, so an assignment takes effect at once and all checks have to come
 * before it. Events are filled from the conversation as it stands at that moment, so order
 * matters: a removal builds its event before the member goes, a role change after the new role is
 * set.
 */
#include "server/rules/GroupRules.h"

#include "platform/Clock.h"
#include "protocol/FrameType.h"
#include "protocol/StateEvent.h"
#include "protocol/TlvValue.h"
#include "server/PushEncoder.h"
#include "server/ReplyEncoder.h"
#include "server/ServerRefusal.h"
#include "server/ServerStore.h"

namespace devserver {

namespace {

// Kinds of state pushes.
constexpr int memberAdded = 10;
// Sent both when a member is removed and when one leaves.
constexpr int memberRemoved = 11;
constexpr int roleChanged = 12;
// Sent for a changed posting right and for a ban or its lifting alike.
constexpr int sendingChanged = 14;
constexpr int avatarChanged = 15;

} // namespace

// The trimmed title is the one stored and shown: "  Team " becomes "Team", and a title of spaces
// alone is refused.
QString GroupRules::_checkedTitle(const QString &title) const
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty()) {
        throw ServerRefusal::malformed(QStringLiteral("Title is empty."));
    }
    return trimmed;
}

// A conversation of the other kind is refused as not found, so a group request naming a channel's
// id does not learn that the channel exists.
ServerConversation &GroupRules::_conversation(int kind, qint64 conversationId)
{
    ServerConversation &conversation = _store.conversations().require(conversationId);
    if (conversation.type != kind) {
        throw ServerRefusal::conversationNotFound();
    }
    return conversation;
}

ServerConversation &GroupRules::_readable(const Caller &caller, int kind, qint64 conversationId)
{
    ServerConversation &conversation = _conversation(kind, conversationId);
    if (!_store.conversations().canRead(conversation, caller.uin)) {
        throw ServerRefusal::permissionDenied();
    }
    return conversation;
}

// Finds a member the caller may act on. The caller must be a member, as its entry is read without
// a check; both users of this method go through _readable first.
ServerMember &GroupRules::_moderatedMember(const Caller &caller, ServerConversation &conversation, qint64 memberUin)
{
    const int actorRole = conversation.member(caller.uin)->role;
    ServerMember *target = conversation.member(memberUin);
    if (!target) {
        throw ServerRefusal::notFound(QStringLiteral("Member not found."));
    }
    // The rank must be strictly higher: an admin may act on a member but not on another admin, and
    // nobody on themselves.
    if (memberUin == caller.uin || actorRole < ServerMember::admin || actorRole <= target->role) {
        throw ServerRefusal::permissionDenied();
    }
    return *target;
}

// Role and posting right are filled only while the target is still in the member list, so an event
// about a removal has to be built before the entry is erased.
StateEvent GroupRules::_event(int kind, const ServerConversation &conversation, std::optional<qint64> targetUin) const
{
    StateEvent event;
    event.kind = kind;
    event.conversationId = conversation.id;
    event.conversationType = conversation.type;
    event.targetUin = targetUin;
    if (targetUin) {
        if (const ServerMember *member = conversation.member(*targetUin)) {
            event.role = member->role;
            event.canSendMessages = _store.conversations().canPost(conversation, *targetUin);
        }
    }
    return event;
}

ServerPush GroupRules::_statePush(const Caller &caller, const ServerConversation &conversation, const StateEvent &event,
                                  std::optional<qint64> alsoTo) const
{
    QList<qint64> audience = _store.conversations().audience(conversation);
    // A member who has just been removed is no longer in the audience and would not hear of it
    // without this. The contains test keeps an account from being listed twice.
    if (alsoTo && !audience.contains(*alsoTo)) {
        audience.append(*alsoTo);
    }
    return ServerPush::toAccounts(FrameType::stateEvent, PushEncoder::state(event, caller.uin, Clock::instance().now()),
                                  audience, caller.deviceId);
}

QByteArray GroupRules::_memberList(const ServerConversation &conversation)
{
    QList<QByteArray> items;
    for (const ServerMember &member : conversation.members) {
        // In a channel the role alone decides who may post, and the member's own flag is ignored;
        // in a group the flag decides.
        const bool canSend = conversation.type == ServerConversation::channel ? member.role >= ServerMember::admin
                                                                              : member.canSend;
        items.append(ReplyEncoder::memberItem(member, _store.shownProfile(member.uin), canSend));
    }
    return TlvValue::encodeEmbeddedList(items);
}

RequestOutcome GroupRules::createGroup(const Caller &caller, const QString &title, const QList<qint64> &memberUins)
{
    const QString checkedTitle = _checkedTitle(title);
    QList<qint64> invited;
    for (const qint64 uin : memberUins) {
        // Each UIN is checked before the group is created, so one unknown user refuses the whole
        // request and leaves nothing half made.
        if (!_store.profile(uin)) {
            throw ServerRefusal::userNotFound();
        }
        // Drops the caller and duplicates: when caller 1 sends 2, 1, 2, only 2 is invited.
        if (uin != caller.uin && !invited.contains(uin)) {
            invited.append(uin);
        }
    }
    const ServerConversation &group = _store.conversations().createGroup(ServerConversation::group, checkedTitle,
                                                                        caller.uin, invited);
    QList<ServerPush> pushes;
    // One push per member, each to the whole audience, so a group of three members yields three.
    for (const ServerMember &member : group.members) {
        StateEvent event = _event(memberAdded, group, member.uin);
        // _event does not fill in the title; it is added so that devices seeing the group for the
        // first time can name it.
        event.title = group.title;
        pushes.append(_statePush(caller, group, event));
    }
    return RequestOutcome::replied({{2, ReplyEncoder::id(group.id)}, {3, ReplyEncoder::text(group.title)},
                                    {5, _memberList(group)}},
                                   pushes);
}

// A channel starts without invited members, so a single push is enough, and the reply gives the
// member count rather than the list that createGroup returns.
RequestOutcome GroupRules::createChannel(const Caller &caller, const QString &title)
{
    const QString checkedTitle = _checkedTitle(title);
    const ServerConversation &channel = _store.conversations().createGroup(ServerConversation::channel, checkedTitle,
                                                                          caller.uin, {});
    StateEvent event = _event(memberAdded, channel, caller.uin);
    event.title = channel.title;
    return RequestOutcome::replied({{2, ReplyEncoder::id(channel.id)}, {3, ReplyEncoder::text(channel.title)},
                                    {4, TlvValue::uint32(quint64(channel.members.size()))}},
                                   {_statePush(caller, channel, event)});
}

RequestOutcome GroupRules::invite(const Caller &caller, int kind, qint64 conversationId, qint64 uin)
{
    ServerConversation &conversation = _readable(caller, kind, conversationId);
    // Any member may bring people into a group; only admins and the owner add channel subscribers.
    if (kind == ServerConversation::channel && !_store.conversations().isModerator(conversation, caller.uin)) {
        throw ServerRefusal::permissionDenied();
    }
    if (!_store.profile(uin)) {
        throw ServerRefusal::userNotFound();
    }
    // A banned member stays in the list, which is how the ban is recognised here. Inviting someone
    // who is already a member succeeds without a change or a push.
    if (const ServerMember *existing = conversation.member(uin)) {
        if (existing->banned) {
            throw ServerRefusal::permissionDenied(QStringLiteral("This user is banned here."));
        }
        return RequestOutcome::replied({});
    }
    conversation.members.append(ServerMember{.uin = uin});
    StateEvent event = _event(memberAdded, conversation, uin);
    // The new member's devices may not know the conversation yet, so the event brings its title
    // and avatar along.
    event.title = conversation.title;
    event.avatarRef = conversation.avatarRef;
    return RequestOutcome::replied({}, {_statePush(caller, conversation, event)});
}

RequestOutcome GroupRules::removeMember(const Caller &caller, int kind, qint64 conversationId, qint64 memberUin)
{
    ServerConversation &conversation = _readable(caller, kind, conversationId);
    // Called for its checks alone; the returned reference is not needed.
    _moderatedMember(caller, conversation, memberUin);
    const StateEvent event = _event(memberRemoved, conversation, memberUin);
    // Erases the whole entry, with its role, posting right and ban, so a later invite starts from
    // a fresh one.
    conversation.members.removeIf([memberUin](const ServerMember &m) { return m.uin == memberUin; });
    return RequestOutcome::replied({}, {_statePush(caller, conversation, event, memberUin)});
}

RequestOutcome GroupRules::leave(const Caller &caller, int kind, qint64 conversationId)
{
    // Leaving asks for membership only, not for read access as the other requests on an existing
    // conversation do.
    ServerConversation &conversation = _conversation(kind, conversationId);
    const ServerMember *self = conversation.member(caller.uin);
    if (!self) {
        throw ServerRefusal::permissionDenied();
    }
    // Copied now because `self` points at the entry that is erased below.
    const bool wasOwner = self->role == ServerMember::owner;
    // An owner who is the only member may still leave a group, and a channel's owner may leave at
    // any time.
    if (wasOwner && kind == ServerConversation::group && conversation.members.size() > 1) {
        // As the real server does: a group is never left without its owner.
        throw ServerRefusal::permissionDenied(QStringLiteral("Transfer ownership before leaving the group."));
    }
    const StateEvent left = _event(memberRemoved, conversation, caller.uin);
    conversation.members.removeIf([&caller](const ServerMember &m) { return m.uin == caller.uin; });
    QList<ServerPush> pushes{_statePush(caller, conversation, left, caller.uin)};
    if (wasOwner) {
        // A channel's ownership passes to the longest-serving admin, else to the longest-standing member.
        ServerMember *successor = nullptr;
        // Admins are tried before members, and within a role the first in the list wins. New
        // members are appended, so the list runs from oldest to newest: with member, admin, admin,
        // the second entry takes over.
        for (const int role : {ServerMember::admin, ServerMember::member}) {
            for (auto &member : conversation.members) {
                if (!successor && !member.banned && member.role == role) {
                    successor = &member;
                }
            }
        }
        // With nobody left, or only banned members, there is no successor and no second push.
        if (successor) {
            successor->role = ServerMember::owner;
            pushes.append(_statePush(caller, conversation, _event(roleChanged, conversation, successor->uin)));
        }
    }
    return RequestOutcome::replied({}, pushes);
}

RequestOutcome GroupRules::setAvatar(const Caller &caller, int kind, qint64 conversationId, const QString &avatarRef)
{
    ServerConversation &conversation = _readable(caller, kind, conversationId);
    if (!_store.conversations().isModerator(conversation, caller.uin)) {
        throw ServerRefusal::permissionDenied();
    }
    // An empty reference clears the avatar. The store then holds no value, while the event below
    // carries the empty string.
    conversation.avatarRef = avatarRef.isEmpty() ? std::nullopt : std::optional<QString>(avatarRef);
    StateEvent event = _event(avatarChanged, conversation, std::nullopt);
    event.avatarRef = avatarRef;
    return RequestOutcome::replied({}, {_statePush(caller, conversation, event)});
}

RequestOutcome GroupRules::setRole(const Caller &caller, int kind, qint64 conversationId, qint64 memberUin, int role)
{
    ServerConversation &conversation = _readable(caller, kind, conversationId);
    if (role < ServerMember::member || role > ServerMember::owner) {
        throw ServerRefusal::malformed(QStringLiteral("Unknown role %1.").arg(role));
    }
    ServerMember &self = *conversation.member(caller.uin);
    // Owners cannot change their own role, so the way to give up ownership here is to hand it to
    // someone else.
    if (self.role != ServerMember::owner || memberUin == caller.uin) {
        throw ServerRefusal::permissionDenied();
    }
    ServerMember *target = conversation.member(memberUin);
    if (!target) {
        throw ServerRefusal::notFound(QStringLiteral("Member not found."));
    }
    if (role == ServerMember::owner && target->banned) {
        throw ServerRefusal::permissionDenied();
    }
    target->role = role;
    QList<ServerPush> pushes{_statePush(caller, conversation, _event(roleChanged, conversation, memberUin))};
    // Handing over changes two entries: if owner 1 makes member 2 the owner, 2 becomes owner and 1
    // admin. Each event is built after its own role is set, so the pushes show the new roles, the
    // new owner first.
    if (role == ServerMember::owner) {
        self.role = ServerMember::admin;
        pushes.append(_statePush(caller, conversation, _event(roleChanged, conversation, caller.uin)));
    }
    return RequestOutcome::replied({}, pushes);
}

RequestOutcome GroupRules::setMemberPolicy(const Caller &caller, int kind, qint64 conversationId, qint64 memberUin,
                                           std::optional<bool> canSend, std::optional<bool> banned)
{
    ServerConversation &conversation = _readable(caller, kind, conversationId);
    ServerMember &target = _moderatedMember(caller, conversation, memberUin);
    if (canSend) {
        target.canSend = *canSend;
    }
    if (banned) {
        target.banned = *banned;
    }
    // A request that sets neither value has still passed the permission checks, but it changes
    // nothing and so pushes nothing.
    if (!canSend && !banned) {
        return RequestOutcome::replied({});
    }
    // The target is named separately so that it gets the push whether or not a ban takes it out of
    // the audience.
    return RequestOutcome::replied({}, {_statePush(caller, conversation, _event(sendingChanged, conversation, memberUin),
                                                   memberUin)});
}

RequestOutcome GroupRules::listMembers(const Caller &caller, int kind, qint64 conversationId)
{
    const ServerConversation &conversation = _readable(caller, kind, conversationId);
    return RequestOutcome::replied({{3, _memberList(conversation)}});
}

} // namespace devserver
