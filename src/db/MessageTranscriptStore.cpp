#include "db/MessageTranscriptStore.h"

#include "db/LocalDatabase.h"
#include "db/SqliteDatabase.h"
#include "platform/Clock.h"

QCoro::Task<> MessageTranscriptStore::upsertMessageTranscript(qint64 conversationId, qint64 messageId, QString engine,
                                                              QString status, std::optional<QString> text,
                                                              std::optional<QString> language,
                                                              std::optional<QString> error)
{
    const qint64 now = Clock::instance().nowMs();
    auto job = _database.db()->run([=](SqliteConnection &db) {
        auto statement = db.query("INSERT OR REPLACE INTO message_transcripts (message_id, conversation_id, text, "
                                  "language, engine, status, error, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        statement->bind(messageId, conversationId, text, language, engine, status, error, now);
        statement->execute();
    });
    co_await job;
}

QCoro::Task<std::optional<LocalMessageTranscript>> MessageTranscriptStore::getMessageTranscript(qint64 messageId)
{
    auto job = _database.db()->run([messageId](SqliteConnection &db) -> std::optional<LocalMessageTranscript> {
        auto row = db.query("SELECT * FROM message_transcripts WHERE message_id = ?1 LIMIT 1");
        row->bind(messageId);
        if (!row->step()) {
            return std::nullopt;
        }
        // Not carried into the record, but required in the row.
        row->integer("message_id");
        row->integer("conversation_id");
        row->optionalText("language");
        row->text("engine");
        row->integer("updated_at");
        return LocalMessageTranscript(
            {.text = row->optionalText("text"), .status = row->text("status"), .error = row->optionalText("error")});
    });
    co_return co_await job;
}
