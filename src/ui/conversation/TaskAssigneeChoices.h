#pragma once

#include "db/LocalConversation.h"
#include "protocol/GroupMessages.h"

#include "ui/widgets/TaskAssigneeChoice.h"

#include <QCoroTask>
#include <QList>
#include <QString>

// The one list of people a task of a conversation can go to: the user first as "Me", then in a
// group its members that may take part (not banned, member flag set), each once, in the server's
// order; elsewhere the peer when it is someone else, under the conversation's title.
class ChatService;

namespace TaskAssigneeChoices {

QList<TaskAssigneeChoice> build(const QString &selfUin, const std::optional<LocalConversation> &conversation,
                                const QList<GroupMember> &members);
// The same, reading a group's members from the chat service (a failure is thrown).
QCoro::Task<QList<TaskAssigneeChoice>> load(ChatService *chat, QString selfUin, std::optional<LocalConversation> conversation);

} // namespace TaskAssigneeChoices
