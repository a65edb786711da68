/*
 * Creates, lists, leaves and deletes conversations, and manages members and the user's own
 * devices, by running requests through the queue and mirroring the outcome in the local store.
 * Creating and listing bring the stored role up to date. Leaving, unsubscribing and deleting end
 * in _deleteLocally(), reached only once the server has agreed or, for a leave or a private chat,
 * has refused with a code that counts as left. deleteChat() chooses among these paths by the
 * stored type. The member and device methods at the end forward one request each, change nothing
 * locally and let failures reach the caller.
 */
#include "chat/ConversationAdmin.h"

#include "protocol/ContactRequests.h"
#include "protocol/DeviceRequests.h"
#include "protocol/GroupRequests.h"
#include "protocol/TalvoProtocolException.h"

#include <QHash>

namespace {

using ClientPtr = RequestQueue::ClientPtr;

// Stored as the user's role in a group or channel just created, and looked for in the member list
// when leaving is refused.
constexpr int ownerRole = 2;

// A case-sensitive search of the message text: "ownership" matches, "Owner" alone does not. The
// match is only a hint, so leaveGroup() confirms it against the member list before removing
// anybody.
bool namesTheOwner(const TalvoProtocolException &error)
{
    return error.message().contains(QLatin1String("owner")) || error.message().contains(QLatin1String("Transfer ownership"));
}

// With code 10 or 12, leaveGroup() and deleteChat() go on to delete the local copy as after a
// success. Other codes are rethrown there.
bool countsAsLeft(const TalvoProtocolException &error)
{
    return error.code() == 10 || error.code() == 12;
}

// A coroutine of its own, so that the DeviceRequests object and the client pointer stay in its
// frame until the answer arrives. Returning the inner task from a plain function would destroy the
// object while the request still runs.
QCoro::Task<QList<OwnDeviceInfo>> listDevices(ClientPtr client)
{
    DeviceRequests devices(*client);
    co_return co_await devices.listMyDevices();
}

// Keeps its request object alive across the wait in the same way as listDevices(); the device id
// is held by value for the same reason.
QCoro::Task<bool> revoke(ClientPtr client, QString deviceId)
{
    DeviceRequests devices(*client);
    co_return co_await devices.revokeDevice(deviceId);
}

} // namespace

ConversationAdmin::ConversationAdmin(std::shared_ptr<ChatContext> context, Parts parts)
    : _context(std::move(context)), _parts(std::move(parts))
{}

QCoro::Task<CreateGroupResult> ConversationAdmin::createGroup(QList<qint64> memberUins, QString title)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    context.ensureActive();
    const RequestQueue::Action<CreateGroupResult> create = [memberUins, title](ClientPtr client) {
        return GroupRequests::createGroup(*client, memberUins, title);
    };
    const CreateGroupResult created = co_await _parts.queue->run(create);
    context.ensureActive();
    // The creator is recorded as owner who may send, without fetching the member list. The id and
    // title stored are those of the reply, not the title passed in.
    ConversationUpsert upsert;
    upsert.groupRole = ownerRole;
    upsert.canSendMessages = true;
    co_await context.store().upsertConversation(created.conversationId, created.title, LocalConversation::typeGroup,
                                                upsert);
    context.ensureActive();
    context.announceConversations();
    co_return created;
}

QCoro::Task<CreateChannelResult> ConversationAdmin::createChannel(QString title)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    context.ensureActive();
    const RequestQueue::Action<CreateChannelResult> create = [title](ClientPtr client) {
        return GroupRequests::createChannel(*client, title);
    };
    const CreateChannelResult created = co_await _parts.queue->run(create);
    context.ensureActive();
    ConversationUpsert upsert;
    // Only the role is set here; canSendMessages keeps the default of ConversationUpsert, unlike
    // for a new group.
    upsert.channelRole = ownerRole;
    co_await context.store().upsertConversation(created.conversationId, created.title,
                                                LocalConversation::typeChannel, upsert);
    context.ensureActive();
    context.announceConversations();
    co_return created;
}

QCoro::Task<QList<GroupMember>> ConversationAdmin::listGroupMembers(qint64 conversationId)
{
    co_return co_await _listMembers(conversationId, false);
}

QCoro::Task<QList<GroupMember>> ConversationAdmin::listChannelMembers(qint64 conversationId)
{
    co_return co_await _listMembers(conversationId, true);
}

// Besides returning the members, a listing primes their avatars and corrects the user's own stored
// role and, for groups, the permission to send.
QCoro::Task<QList<GroupMember>> ConversationAdmin::_listMembers(qint64 conversationId, bool channel)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    context.ensureActive();
    const RequestQueue::Action<QList<GroupMember>> list = [conversationId, channel](ClientPtr client) {
        return channel ? GroupRequests::listChannelMembers(*client, conversationId)
                       : GroupRequests::listGroupMembers(*client, conversationId);
    };
    QList<GroupMember> members;
    // The error is kept for after the handler, because C++ does not allow co_await inside a catch
    // block and the cleanup has to be awaited.
    std::optional<TalvoProtocolException> refused;
    try {
        members = co_await _parts.queue->run(list);
    } catch (const TalvoProtocolException &error) {
        refused = error;
    }
    if (refused) {
        // The cleanup gets its chance to prune the conversation first; the caller still receives
        // the refusal either way.
        co_await _parts.cleanup->pruneIfAccessLost(conversationId, *refused);
        throw *refused;
    }
    context.ensureActive();
    for (const GroupMember &member : members) {
        _parts.avatars->primeUserAvatar(QString::number(member.uin), member.avatarRef);
    }
    const QString ownUin = context.session().uin;
    const auto own = std::find_if(members.cbegin(), members.cend(),
                                  [&ownUin](const GroupMember &member) { return QString::number(member.uin) == ownUin; });
    // If the user is not in the list, or the conversation is not stored, nothing is written.
    if (own != members.cend()) {
        const GroupMember mine = *own;
        const std::optional<LocalConversation> stored = co_await context.store().getConversation(conversationId);
        context.ensureActive();
        // Writes happen only for values that differ, so a listing that brings nothing new causes
        // no announcement. With a stored group role of 1 and a listed role of 2, the role is
        // written and the conversations are announced once, even if the permission changed too.
        bool changed = false;
        if (stored && channel && stored->channelRole() != mine.role) {
            co_await context.store().updateConversationChannelRole(conversationId, mine.role);
            changed = true;
        }
        if (stored && !channel) {
            if (stored->groupRole() != mine.role) {
                co_await context.store().updateConversationGroupRole(conversationId, mine.role);
                changed = true;
            }
            if (stored->canSendMessages() != mine.canSendMessages) {
                co_await context.store().updateConversationCanSendMessages(conversationId, mine.canSendMessages);
                changed = true;
            }
        }
        context.ensureActive();
        if (changed) {
            context.announceConversations();
        }
    }
    // Done last and on the returned list only: the names given on this device are not written back
    // to the store.
    co_return co_await _applyLocalDisplayNamesToMembers(members);
}

// Holds no pointer to this object itself; _listMembers() awaits it and keeps the object alive
// meanwhile.
QCoro::Task<QList<GroupMember>> ConversationAdmin::_applyLocalDisplayNamesToMembers(QList<GroupMember> members)
{
    if (members.isEmpty()) {
        co_return members;
    }
    const QList<LocalContact> contacts = co_await _context->store().getContacts();
    _context->ensureActive();
    // Keyed by number to match member.uin, so the contacts are read once rather than once per
    // member.
    QHash<qint64, QString> names;
    for (const LocalContact &contact : contacts) {
        bool ok = false;
        const qint64 uin = contact.uin().toLongLong(&ok);
        const QString name = contact.displayName().trimmed();
        // A UIN that is not a number, or a name of blanks only, is skipped, and that member keeps
        // the name the server sent.
        if (ok && !name.isEmpty()) {
            names.insert(uin, name);
        }
    }
    for (GroupMember &member : members) {
        if (const auto named = names.constFind(member.uin); named != names.cend() && *named != member.displayName) {
            member.displayName = *named;
        }
    }
    co_return members;
}

// Ends in one of three ways: the server agrees or answers with a code that counts as left, and the
// local copy goes; the user turns out to be the owner, and the group is dissolved first; or the
// refusal is rethrown and the local copy stays.
QCoro::Task<> ConversationAdmin::leaveGroup(qint64 conversationId)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    context.ensureActive();
    const RequestQueue::Action<void> leave = [conversationId](ClientPtr client) {
        return GroupRequests::groupLeave(*client, conversationId);
    };
    // Carried out of the handler because the steps that follow a refusal have to be awaited, which
    // a catch block does not permit.
    std::optional<TalvoProtocolException> refused;
    try {
        co_await _parts.queue->run(leave);
    } catch (const TalvoProtocolException &error) {
        refused = error;
    }
    context.ensureActive();
    // The text is tested before the code, so a refusal with code 10 that mentions the owner takes
    // this path and is rethrown if the user is not the owner.
    if (refused && namesTheOwner(*refused)) {
        const RequestQueue::Action<QList<GroupMember>> list = [conversationId](ClientPtr client) {
            return GroupRequests::listGroupMembers(*client, conversationId);
        };
        const QList<GroupMember> members = co_await _parts.queue->run(list);
        context.ensureActive();
        const qint64 ownUin = context.session().uin.toLongLong();
        const bool owner = std::any_of(members.cbegin(), members.cend(), [ownUin](const GroupMember &member) {
            return member.uin == ownUin && member.role == ownerRole;
        });
        if (!owner) {
            throw *refused;
        }
        // Throws if the owner cannot leave in the end, which skips the local deletion below.
        co_await _dissolveGroup(conversationId, members);
    } else if (refused && !countsAsLeft(*refused)) {
        throw *refused;
    }
    co_await _deleteLocally(conversationId);
}

// Removes the other members one at a time, then leaves. For an owner and two members that makes
// two kicks and one leave.
QCoro::Task<> ConversationAdmin::_dissolveGroup(qint64 conversationId, QList<GroupMember> members)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const qint64 ownUin = context.session().uin.toLongLong();
    for (const GroupMember &member : members) {
        if (member.uin == ownUin) {
            continue;
        }
        const qint64 memberUin = member.uin;
        const RequestQueue::Action<void> kick = [conversationId, memberUin](ClientPtr client) {
            return GroupRequests::groupKick(*client, conversationId, memberUin);
        };
        try {
            co_await _parts.queue->run(kick);
        } catch (...) {
            // A member who cannot be removed does not stop the owner from leaving.
        }
        // Stands outside the try block on purpose of order: the handler above swallows every
        // error, and this check is what stops the loop once the context is no longer active.
        context.ensureActive();
    }
    const RequestQueue::Action<void> leave = [conversationId](ClientPtr client) {
        return GroupRequests::groupLeave(*client, conversationId);
    };
    // Not guarded like the kicks: if this fails, the error goes up through leaveGroup() and the
    // conversation stays stored.
    co_await _parts.queue->run(leave);
    context.ensureActive();
}

// Any refusal is passed on here, codes 10 and 12 included, and the local copy is then kept.
QCoro::Task<> ConversationAdmin::unsubscribeFromChannel(qint64 conversationId)
{
    const auto self = shared_from_this();
    _context->ensureActive();
    const RequestQueue::Action<void> unsubscribe = [conversationId](ClientPtr client) {
        return GroupRequests::channelUnsubscribe(*client, conversationId);
    };
    co_await _parts.queue->run(unsubscribe);
    _context->ensureActive();
    co_await _deleteLocally(conversationId);
}

QCoro::Task<> ConversationAdmin::deleteChat(qint64 conversationId)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    context.ensureActive();
    const std::optional<LocalConversation> stored = co_await context.store().getConversation(conversationId);
    context.ensureActive();
    // A conversation that is not stored, or the one with oneself, is left alone: no request is
    // sent and no error raised.
    if (!stored || stored->peerUin() == context.session().uin) {
        co_return;
    }
    // Groups and channels have their own way out and do their own local deletion, so both branches
    // return before the private-chat request.
    if (stored->type() == LocalConversation::typeGroup) {
        co_await leaveGroup(conversationId);
        co_return;
    }
    if (stored->type() == LocalConversation::typeChannel) {
        co_await unsubscribeFromChannel(conversationId);
        co_return;
    }
    const RequestQueue::Action<void> remove = [conversationId](ClientPtr client) {
        return ContactRequests::deleteConversation(*client, conversationId);
    };
    try {
        co_await _parts.queue->run(remove);
    } catch (const TalvoProtocolException &error) {
        if (!countsAsLeft(error)) {
            throw;
        }
    }
    context.ensureActive();
    co_await _deleteLocally(conversationId);
}

// The order matters: the list for the media cleanup comes from deleting the conversation, and the
// announcements wait until both are done, so that listeners reading the store no longer find it.
QCoro::Task<> ConversationAdmin::_deleteLocally(qint64 conversationId)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const QStringList unused = co_await context.store().deleteConversation(conversationId);
    context.ensureActive();
    co_await _parts.cleanup->evictOrphanedMedia(unused);
    context.ensureActive();
    context.announceMessages(conversationId);
    context.announceConversations();
}

// Uses no member after the wait, so it holds no shared pointer to this object, unlike the methods
// above. The same goes for the forwarding methods below.
QCoro::Task<> ConversationAdmin::inviteToGroup(qint64 conversationId, qint64 uin)
{
    const RequestQueue::Action<void> request = [conversationId, uin](ClientPtr client) {
        return GroupRequests::groupInvite(*client, conversationId, uin);
    };
    co_await _parts.queue->run(request);
}

QCoro::Task<> ConversationAdmin::inviteToChannel(qint64 conversationId, qint64 uin)
{
    const RequestQueue::Action<void> request = [conversationId, uin](ClientPtr client) {
        return GroupRequests::channelInvite(*client, conversationId, uin);
    };
    co_await _parts.queue->run(request);
}

// Sends the same request as _dissolveGroup(), but here a failure reaches the caller.
QCoro::Task<> ConversationAdmin::kickFromGroup(qint64 conversationId, qint64 memberUin)
{
    const RequestQueue::Action<void> request = [conversationId, memberUin](ClientPtr client) {
        return GroupRequests::groupKick(*client, conversationId, memberUin);
    };
    co_await _parts.queue->run(request);
}

QCoro::Task<> ConversationAdmin::removeChannelMember(qint64 conversationId, qint64 memberUin)
{
    const RequestQueue::Action<void> request = [conversationId, memberUin](ClientPtr client) {
        return GroupRequests::channelRemoveMember(*client, conversationId, memberUin);
    };
    co_await _parts.queue->run(request);
}

QCoro::Task<> ConversationAdmin::setGroupMemberRole(qint64 conversationId, qint64 memberUin, int role)
{
    const RequestQueue::Action<void> request = [conversationId, memberUin, role](ClientPtr client) {
        // The role comes before the member UIN, the reverse of this method's own order. Both are
        // integers, so swapping them would still compile.
        return GroupRequests::groupSetRole(*client, conversationId, role, memberUin);
    };
    co_await _parts.queue->run(request);
}

QCoro::Task<> ConversationAdmin::setChannelMemberRole(qint64 conversationId, qint64 memberUin, int role)
{
    const RequestQueue::Action<void> request = [conversationId, memberUin, role](ClientPtr client) {
        // Takes the role before the member UIN too, as for groups.
        return GroupRequests::channelSetRole(*client, conversationId, role, memberUin);
    };
    co_await _parts.queue->run(request);
}

QCoro::Task<> ConversationAdmin::setGroupMemberPolicy(qint64 conversationId, qint64 memberUin,
                                                      std::optional<bool> banned, std::optional<bool> canSend)
{
    const RequestQueue::Action<void> request = [conversationId, memberUin, banned, canSend](ClientPtr client) {
        // Both policies are passed on as they are, an empty one included. They share a type, so
        // only their order, banned before canSend, tells them apart.
        return GroupRequests::groupSetMemberPolicy(*client, banned, canSend, conversationId, memberUin);
    };
    co_await _parts.queue->run(request);
}

QCoro::Task<> ConversationAdmin::setChannelMemberPolicy(qint64 conversationId, qint64 memberUin, bool banned)
{
    const RequestQueue::Action<void> request = [conversationId, memberUin, banned](ClientPtr client) {
        // The flag goes first here as well; a bool converts silently to an integer, so a wrong
        // order would not be caught by the compiler.
        return GroupRequests::channelSetMemberPolicy(*client, banned, conversationId, memberUin);
    };
    co_await _parts.queue->run(request);
}

QCoro::Task<QList<OwnDeviceInfo>> ConversationAdmin::listMyDevices()
{
    // The function fits as the action directly, since it needs nothing but the client.
    const RequestQueue::Action<QList<OwnDeviceInfo>> request = listDevices;
    co_return co_await _parts.queue->run(request);
}

QCoro::Task<bool> ConversationAdmin::revokeDevice(QString deviceId)
{
    const RequestQueue::Action<bool> request = [deviceId](ClientPtr client) {
        // The lambda is not a coroutine: it copies the id into the frame of revoke(), so the
        // running request does not depend on the lambda's captures.
        return revoke(std::move(client), deviceId);
    };
    co_return co_await _parts.queue->run(request);
}
