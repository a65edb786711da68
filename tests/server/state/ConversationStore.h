#pragma once

#include "server/state/ServerConversation.h"

#include <QList>

#include <map>
#include <optional>

namespace devserver {

// Every conversation on the server, and who may read, post in and moderate each.
class ConversationStore
{
public:
    // The private conversation of two accounts (one account alone: its saved messages), made on first use.
    ServerConversation &privateConversation(qint64 a, qint64 b);
    ServerConversation &createGroup(int type, const QString &title, qint64 ownerUin, const QList<qint64> &memberUins);
    ServerConversation &createTask(qint64 parentId, const QString &title, qint64 ownerUin, std::optional<qint64> assigneeUin);

    ServerConversation *find(qint64 id);
    const ServerConversation *find(qint64 id) const;
    // Refuses an unknown id with code 10.
    ServerConversation &require(qint64 id);
    // The conversation if the account may read it: code 10 when unknown, 12 when it may not.
    ServerConversation &requireReadable(qint64 id, qint64 uin);

    // Active, not banned members of groups and channels; participants of private conversations;
    // readers of a task's parent and the task's own owner and assignee.
    bool canRead(const ServerConversation &conversation, qint64 uin) const;
    // Readers, except group members whose sending is restricted and channel subscribers.
    bool canPost(const ServerConversation &conversation, qint64 uin) const;
    // Admins and owners of a group or channel (of a task's parent, for a task).
    bool isModerator(const ServerConversation &conversation, qint64 uin) const;
    // The accounts that hear about what happens in a conversation.
    QList<qint64> audience(const ServerConversation &conversation) const;
    // The conversations an account sees in its roster, oldest first.
    QList<const ServerConversation *> rosterOf(qint64 uin) const;
    QList<const ServerConversation *> tasksOf(qint64 uin) const;

private:
    ServerConversation &_insert(ServerConversation conversation);

    std::map<qint64, ServerConversation> _conversations;
    qint64 _nextId = 1000;
};

} // namespace devserver
