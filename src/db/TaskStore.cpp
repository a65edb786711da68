#include "db/TaskStore.h"

#include "db/ColumnMapWriter.h"
#include "db/DatabaseSchema.h"
#include "db/LocalDatabase.h"
#include "db/SqliteDatabase.h"
#include "db/StoredRowReader.h"
#include "db/StoredValues.h"
#include "platform/Clock.h"

#include <algorithm>

QCoro::Task<> TaskStore::syncTasks(QList<QVariantMap> rows)
{
    if (rows.isEmpty()) {
        co_return;
    }
    auto job = _database.db()->run([rows](SqliteConnection &db) {
        const ColumnMapWriter writer("conversations", DatabaseSchema::conversationColumns());
        db.transaction([&] {
            for (const QVariantMap &row : rows) {
                const qint64 conversationId = ColumnMapWriter::integerKey(row, QStringLiteral("conversation_id"));
                bool exists = false;
                {
                    auto stored = db.query("SELECT 1 FROM conversations WHERE conversation_id = ?1 LIMIT 1");
                    stored->bind(conversationId);
                    exists = stored->step();
                }
                if (!exists) {
                    writer.insert(db, row);
                    continue;
                }
                QVariantMap changes = row;
                changes.remove(QStringLiteral("conversation_id"));
                changes.remove(QStringLiteral("last_message_at"));
                writer.update(db, changes, "conversation_id", conversationId);
            }
        });
    });
    co_await job;
}

QCoro::Task<> TaskStore::upsertTaskConversation(qint64 conversationId, qint64 parentConversationId, QString title,
                                                QString ownerUin, std::optional<QString> assigneeUin, int status,
                                                std::optional<QDateTime> dueAt, std::optional<QString> description,
                                                std::optional<qint64> sourceMessageId, QDateTime createdAt,
                                                QDateTime updatedAt)
{
    const auto dueMs = StoredValues::toMs(dueAt);
    const qint64 createdMs = StoredValues::toMs(createdAt);
    const qint64 updatedMs = StoredValues::toMs(updatedAt);
    auto job = _database.db()->run([=](SqliteConnection &db) {
        // The creation time is written once; later stores leave last_message_at alone.
        auto statement = db.query(
            "INSERT INTO conversations (conversation_id, type, title, parent_conversation_id, task_owner_uin, "
            "task_assignee_uin, task_status, task_due_at, task_description, task_source_message_id, updated_at, "
            "last_message_at) VALUES (?1, 3, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) "
            "ON CONFLICT(conversation_id) DO UPDATE SET type = 3, title = excluded.title, "
            "parent_conversation_id = excluded.parent_conversation_id, task_owner_uin = excluded.task_owner_uin, "
            "task_assignee_uin = excluded.task_assignee_uin, task_status = excluded.task_status, "
            "task_due_at = excluded.task_due_at, task_description = excluded.task_description, "
            "task_source_message_id = excluded.task_source_message_id, updated_at = excluded.updated_at");
        statement->bind(conversationId, title, parentConversationId, ownerUin, assigneeUin, status, dueMs, description,
                        sourceMessageId, updatedMs, createdMs);
        statement->execute();
    });
    co_await job;
}

QCoro::Task<QList<LocalConversation>> TaskStore::getTaskConversations(std::optional<qint64> parentConversationId)
{
    auto job = _database.db()->run([parentConversationId](SqliteConnection &db) {
        QList<LocalConversation> found;
        if (parentConversationId) {
            auto rows = db.query("SELECT * FROM conversations WHERE type = 3 AND parent_conversation_id = ?1 "
                                 "ORDER BY updated_at DESC");
            rows->bind(*parentConversationId);
            while (rows->step()) {
                found.append(StoredRowReader::conversation(*rows));
            }
        } else {
            auto rows = db.query("SELECT * FROM conversations WHERE type = 3 ORDER BY updated_at DESC");
            while (rows->step()) {
                found.append(StoredRowReader::conversation(*rows));
            }
        }
        return found;
    });
    QList<LocalConversation> tasks = co_await job;
    sortForTaskList(tasks, Clock::instance().nowMs());
    co_return tasks;
}

void TaskStore::sortForTaskList(QList<LocalConversation> &tasks, qint64 nowMs)
{
    static constexpr qint64 noDueTime = qint64(1) << 62;
    const auto dueMs = [](const LocalConversation &task) {
        return task.taskDueAtMs().value_or(noDueTime);
    };
    const auto lastMessageMs = [](const LocalConversation &task) {
        return task.lastMessageAtMs().value_or(0);
    };
    std::stable_sort(tasks.begin(), tasks.end(), [&](const LocalConversation &a, const LocalConversation &b) {
        const bool aOverdue = a.isOverdueTask(nowMs);
        const bool bOverdue = b.isOverdueTask(nowMs);
        if (aOverdue != bOverdue) {
            return aOverdue;
        }
        if (dueMs(a) != dueMs(b)) {
            return dueMs(a) < dueMs(b);
        }
        return lastMessageMs(a) > lastMessageMs(b);
    });
}
