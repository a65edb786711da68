#include "db/ConversationSummary.h"

#include "db/LocalMessage.h"
#include "db/SqliteConnection.h"

std::optional<QString> ConversationSummary::text(int contentType, const std::optional<QString> &textContent)
{
    switch (contentType) {
    case 1:
        return imageMarker();
    case 2:
        return videoMarker();
    case 4:
        return voiceMarker();
    case LocalMessage::withoutCopyHere:
        return withoutCopyMarker();
    default:
        return textContent;
    }
}

void ConversationSummary::advance(SqliteConnection &db, qint64 conversationId, int contentType, qint64 seq,
                                  qint64 createdAtMs, const std::optional<QString> &textContent)
{
    auto statement = db.query("UPDATE conversations SET last_message_text = ?2, last_message_seq = ?3, "
                              "last_message_at = ?4, updated_at = ?4 "
                              "WHERE conversation_id = ?1 AND (last_message_seq IS NULL OR last_message_seq <= ?3)");
    statement->bind(conversationId, text(contentType, textContent), seq, createdAtMs);
    statement->execute();
}

void ConversationSummary::refresh(SqliteConnection &db, qint64 conversationId, qint64 nowMs)
{
    db.transaction([&] {
        std::optional<int> contentType;
        std::optional<QString> textContent;
        qint64 seq = 0;
        qint64 createdAt = 0;
        {
            auto newest = db.query("SELECT content_type, text_content, seq, created_at FROM messages "
                                   "WHERE conversation_id = ?1 ORDER BY seq DESC LIMIT 1");
            newest->bind(conversationId);
            if (newest->step()) {
                contentType = int(newest->integerOr("content_type", 0));
                textContent = newest->optionalText("text_content");
                seq = newest->integer("seq");
                createdAt = newest->integer("created_at");
            }
        }
        if (!contentType) {
            auto clear = db.query("UPDATE conversations SET last_message_text = NULL, last_message_seq = NULL, "
                                  "last_message_at = NULL, updated_at = ?2 WHERE conversation_id = ?1");
            clear->bind(conversationId, nowMs);
            clear->execute();
            return;
        }
        auto write = db.query("UPDATE conversations SET last_message_text = ?2, last_message_seq = ?3, "
                              "last_message_at = ?4, updated_at = ?4 WHERE conversation_id = ?1");
        write->bind(conversationId, text(*contentType, textContent), seq, createdAt);
        write->execute();
    });
}
