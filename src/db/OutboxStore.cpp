#include "db/OutboxStore.h"

#include "db/LocalDatabase.h"
#include "db/SqliteDatabase.h"
#include "db/StoredValues.h"
#include "platform/Clock.h"

QCoro::Task<> OutboxStore::enqueueOutboxMessage(OutboxMessage message)
{
    auto job = _database.db()->run([message](SqliteConnection &db) {
        auto statement = db.query("INSERT OR REPLACE INTO outbox_messages (client_message_id, conversation_id, "
                                  "text_content, content_type, media_ref, reply_to, created_at, retry_count, "
                                  "last_attempt_at, error_text) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
        statement->bind(message.clientMessageId(), message.conversationId(), message.textContent(),
                        message.contentType(), message.mediaRef(), message.replyTo(),
                        message.createdAtMs(), message.retryCount(),
                        message.lastAttemptAtMs(), message.errorText());
        statement->execute();
    });
    co_await job;
}

QCoro::Task<QList<OutboxMessage>> OutboxStore::getPendingOutboxMessages()
{
    auto job = _database.db()->run([](SqliteConnection &db) {
        QList<OutboxMessage> messages;
        auto rows = db.query("SELECT * FROM outbox_messages ORDER BY created_at ASC");
        while (rows->step()) {
            messages.append(OutboxMessage({
                .clientMessageId = rows->text("client_message_id"),
                .conversationId = rows->integer("conversation_id"),
                .textContent = rows->optionalText("text_content").value_or(QString()),
                .contentType = int(rows->integerOr("content_type", 0)),
                .mediaRef = rows->optionalText("media_ref"),
                .replyTo = rows->optionalInteger("reply_to"),
                .createdAtMs = rows->integer("created_at"),
                .retryCount = int(rows->integerOr("retry_count", 0)),
                .lastAttemptAtMs = rows->optionalInteger("last_attempt_at"),
                .errorText = rows->optionalText("error_text"),
            }));
        }
        return messages;
    });
    co_return co_await job;
}

QCoro::Task<> OutboxStore::markOutboxAttempt(QString clientMessageId, int retryCount, std::optional<QString> errorText)
{
    const qint64 now = Clock::instance().nowMs();
    auto job = _database.db()->run([=](SqliteConnection &db) {
        auto statement = db.query("UPDATE outbox_messages SET retry_count = ?2, last_attempt_at = ?3, error_text = ?4 "
                                  "WHERE client_message_id = ?1");
        statement->bind(clientMessageId, retryCount, now, errorText);
        statement->execute();
    });
    co_await job;
}

QCoro::Task<> OutboxStore::removeOutboxMessage(QString clientMessageId)
{
    auto job = _database.db()->run([clientMessageId](SqliteConnection &db) {
        auto statement = db.query("DELETE FROM outbox_messages WHERE client_message_id = ?1");
        statement->bind(clientMessageId);
        statement->execute();
    });
    co_await job;
}
