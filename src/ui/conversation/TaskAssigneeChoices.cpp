/*
 * Builds the list of possible assignees in two steps: load fetches the members if the conversation
 * is a group, and build turns the given data into choices without calling the service. A failed
 * fetch leaves load as an exception, so no partial list is returned.
 */
#include "ui/conversation/TaskAssigneeChoices.h"

#include "chat/ChatService.h"
#include "ui/conversation/ConversationTexts.h"
#include "ui/conversation/TaskDraft.h"

#include <QSet>

namespace TaskAssigneeChoices {

QList<TaskAssigneeChoice> build(const QString &selfUin, const std::optional<LocalConversation> &conversation,
                                const QList<GroupMember> &members)
{
    QList<TaskAssigneeChoice> choices;
    QSet<qint64> listed;
    // A selfUin that is not a number adds no entry for the user. Otherwise its number goes into
    // listed, which keeps the user from appearing again among the members.
    if (const auto self = TaskDraft::parseUin(selfUin)) {
        choices.append({*self, ConversationTexts::me()});
        listed.insert(*self);
    }
    if (conversation && conversation->type() == LocalConversation::typeGroup) {
        for (const GroupMember &member : members) {
            if (member.banned || !member.isActive || listed.contains(member.uin)) {
                continue;
            }
            listed.insert(member.uin);
            choices.append({member.uin, member.displayName});
        }
        // A group ends here, even with no members, and never reaches the peer branch.
        return choices;
    }
    if (conversation && conversation->peerUin()) {
        const auto peer = TaskDraft::parseUin(*conversation->peerUin());
        // The peer is compared after parsing, so a peer stored as "007" still counts as the user
        // "7".
        if (peer && QString::number(*peer) != selfUin) {
            const QString title = conversation->title().value_or(QString());
            choices.append({*peer, title.isEmpty() ? ConversationTexts::uinLabel(QString::number(*peer)) : title});
        }
    }
    return choices;
}

QCoro::Task<QList<TaskAssigneeChoice>> load(ChatService *chat, QString selfUin, std::optional<LocalConversation> conversation)
{
    QList<GroupMember> members;
    // In other cases members stays empty; a group without a chat service therefore offers just the
    // user.
    if (chat && conversation && conversation->type() == LocalConversation::typeGroup) {
        members = co_await chat->listGroupMembers(conversation->conversationId());
    }
    co_return build(selfUin, conversation, members);
}

} // namespace TaskAssigneeChoices
