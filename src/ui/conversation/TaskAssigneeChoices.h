#pragma once

#include "db/LocalConversation.h"
#include "protocol/GroupMessages.h"

#include <QList>
#include <QMetaType>
#include <QString>

// One person a new task can go to. Immutable.
struct TaskAssigneeChoice
{
    qint64 uin = 0;
    QString label;

    bool operator==(const TaskAssigneeChoice &) const = default;
};

// The one list of people a task of a conversation can go to: the user first as "Me", then in a
// group its members that may take part (not banned, member flag set), each once, in the server's
// order; elsewhere the peer when it is someone else, under the conversation's title.
namespace TaskAssigneeChoices {

QList<TaskAssigneeChoice> build(const QString &selfUin, const std::optional<LocalConversation> &conversation,
                                const QList<GroupMember> &members);

} // namespace TaskAssigneeChoices

Q_DECLARE_METATYPE(TaskAssigneeChoice)
