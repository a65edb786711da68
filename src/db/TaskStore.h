#pragma once

#include "db/LocalConversation.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QVariantMap>

#include <optional>

class LocalDatabase;

// Task conversations: conversation rows of type 3 with their task columns.
class TaskStore
{
public:
    explicit TaskStore(LocalDatabase &database) : _database(database) {}

    // Stores the server's tasks (column maps holding conversation_id) in one transaction; an
    // existing task keeps its creation time (last_message_at).
    QCoro::Task<> syncTasks(QList<QVariantMap> rows);
    QCoro::Task<> upsertTaskConversation(qint64 conversationId, qint64 parentConversationId, QString title,
                                         QString ownerUin, std::optional<QString> assigneeUin, int status,
                                         std::optional<QDateTime> dueAt, std::optional<QString> description,
                                         std::optional<qint64> sourceMessageId, QDateTime createdAt,
                                         QDateTime updatedAt);
    // All tasks, or those of one parent conversation: overdue first, then by due time (none
    // last), then the newest last message first.
    QCoro::Task<QList<LocalConversation>> getTaskConversations(std::optional<qint64> parentConversationId = std::nullopt);

    // The task list's order at the moment `nowMs`.
    static void sortForTaskList(QList<LocalConversation> &tasks, qint64 nowMs);

private:
    LocalDatabase &_database;
};
