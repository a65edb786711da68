/*
 * Holds the conversations in a map ordered by id and answers who may do what in them. The access
 * rules build on canRead: posting, moderating, audience and roster all consult it, and a task
 * passes the question on to its parent. Creation goes through _insert, which hands out rising ids,
 * so walking the map goes from oldest to newest. References into the map stay valid while others
 * are inserted, which lets callers hold a parent while creating its task.
 */
#include "server/state/ConversationStore.h"

#include "server/ServerRefusal.h"

namespace devserver {

ServerConversation &ConversationStore::_insert(ServerConversation conversation)
{
    conversation.id = _nextId++;
    const qint64 id = conversation.id;
    return _conversations.emplace(id, std::move(conversation)).first->second;
}

// Finds the pair in either order by scanning, and creates the conversation only when no match
// exists.
ServerConversation &ConversationStore::privateConversation(qint64 a, qint64 b)
{
    for (auto &[id, conversation] : _conversations) {
        if (conversation.type != ServerConversation::privateKind) {
            continue;
        }
        const QList<qint64> uins = conversation.memberUins();
        // The size matters in both cases: for 5 and 5 only the list {5} matches, not {5, 7}; for 5
        // and 7 both {5, 7} and {7, 5} do.
        const bool same = a == b ? uins == QList<qint64>{a} : (uins.size() == 2 && uins.contains(a) && uins.contains(b));
        if (same) {
            return conversation;
        }
    }
    ServerConversation conversation;
    conversation.type = ServerConversation::privateKind;
    conversation.members.append(ServerMember{.uin = a});
    if (b != a) {
        conversation.members.append(ServerMember{.uin = b});
    }
    return _insert(std::move(conversation));
}

ServerConversation &ConversationStore::createGroup(int type, const QString &title, qint64 ownerUin,
                                                   const QList<qint64> &memberUins)
{
    ServerConversation conversation;
    conversation.type = type;
    conversation.title = title;
    // The owner goes in first, so a repeat in memberUins is skipped and can't replace the owner
    // role. Owner 5 with members 5, 7, 7 gives 5 as owner and 7 once.
    conversation.members.append(ServerMember{.uin = ownerUin, .role = ServerMember::owner});
    for (const qint64 uin : memberUins) {
        if (!conversation.member(uin)) {
            conversation.members.append(ServerMember{.uin = uin});
        }
    }
    return _insert(std::move(conversation));
}

ServerConversation &ConversationStore::createTask(qint64 parentId, const QString &title, qint64 ownerUin,
                                                  std::optional<qint64> assigneeUin)
{
    ServerConversation conversation;
    conversation.type = ServerConversation::task;
    conversation.title = title;
    conversation.parentId = parentId;
    // The task's owner gets no owner role here: moderation of a task is decided by roles in the
    // parent.
    conversation.members.append(ServerMember{.uin = ownerUin});
    if (assigneeUin && *assigneeUin != ownerUin) {
        conversation.members.append(ServerMember{.uin = *assigneeUin});
    }
    return _insert(std::move(conversation));
}

ServerConversation *ConversationStore::find(qint64 id)
{
    const auto it = _conversations.find(id);
    return it == _conversations.end() ? nullptr : &it->second;
}

const ServerConversation *ConversationStore::find(qint64 id) const
{
    const auto it = _conversations.find(id);
    return it == _conversations.end() ? nullptr : &it->second;
}

ServerConversation &ConversationStore::require(qint64 id)
{
    if (auto *conversation = find(id)) {
        return *conversation;
    }
    throw ServerRefusal::conversationNotFound();
}

// An unknown id is refused before access is checked, so the two refusals stay distinct.
ServerConversation &ConversationStore::requireReadable(qint64 id, qint64 uin)
{
    ServerConversation &conversation = require(id);
    if (!canRead(conversation, uin)) {
        throw ServerRefusal::permissionDenied();
    }
    return conversation;
}

bool ConversationStore::canRead(const ServerConversation &conversation, qint64 uin) const
{
    const ServerMember *member = conversation.member(uin);
    switch (conversation.type) {
    case ServerConversation::group:
    case ServerConversation::channel:
        return member && member->active && !member->banned;
    case ServerConversation::task: {
        // Membership of the task is enough by itself, so an owner or assignee who can no longer
        // read the parent still reads the task.
        if (member) {
            return true;
        }
        const ServerConversation *parent = conversation.parentId ? find(*conversation.parentId) : nullptr;
        return parent && canRead(*parent, uin);
    }
    default:
        return member != nullptr;
    }
}

bool ConversationStore::canPost(const ServerConversation &conversation, qint64 uin) const
{
    if (!canRead(conversation, uin)) {
        return false;
    }
    // Non-null in the group and channel cases below, because canRead has already required a member
    // entry there. A task's reader may have none, and the default case doesn't touch it.
    const ServerMember *member = conversation.member(uin);
    switch (conversation.type) {
    case ServerConversation::group:
        return member->canSend;
    case ServerConversation::channel:
        return member->role >= ServerMember::admin;
    default:
        return true;
    }
}

bool ConversationStore::isModerator(const ServerConversation &conversation, qint64 uin) const
{
    if (conversation.type == ServerConversation::task) {
        const ServerConversation *parent = conversation.parentId ? find(*conversation.parentId) : nullptr;
        return parent && isModerator(*parent, uin);
    }
    const ServerMember *member = conversation.member(uin);
    // The order of the conditions matters: canRead establishes that the member exists before its
    // role is read, and also denies banned or inactive admins.
    return conversation.isGroupOrChannel() && canRead(conversation, uin) && member->role >= ServerMember::admin;
}

// For a task, the parent's audience comes first and the task's own members fill in whoever is
// missing. Parent readers 1, 2, 3 and task members 2, 9 give 1, 2, 3, 9.
QList<qint64> ConversationStore::audience(const ServerConversation &conversation) const
{
    QList<qint64> uins;
    if (conversation.type == ServerConversation::task && conversation.parentId) {
        if (const ServerConversation *parent = find(*conversation.parentId)) {
            uins = audience(*parent);
        }
    }
    for (const auto &member : conversation.members) {
        // In groups and channels this leaves out banned and inactive members, who remain in the
        // member list.
        if (!uins.contains(member.uin) && canRead(conversation, member.uin)) {
            uins.append(member.uin);
        }
    }
    return uins;
}

QList<const ServerConversation *> ConversationStore::rosterOf(qint64 uin) const
{
    QList<const ServerConversation *> roster;
    for (const auto &[id, conversation] : _conversations) {
        // Includes tasks the account reads only through the parent. Hiding affects the roster, not
        // the right to read.
        if (canRead(conversation, uin) && !conversation.hiddenFor.contains(uin)) {
            roster.append(&conversation);
        }
    }
    return roster;
}

// Built on the roster, so it keeps the oldest-first order and leaves out tasks the account has
// hidden.
QList<const ServerConversation *> ConversationStore::tasksOf(qint64 uin) const
{
    QList<const ServerConversation *> tasks;
    for (const auto *conversation : rosterOf(uin)) {
        if (conversation->type == ServerConversation::task) {
            tasks.append(conversation);
        }
    }
    return tasks;
}

} // namespace devserver
