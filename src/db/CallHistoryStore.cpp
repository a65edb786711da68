#include "db/CallHistoryStore.h"

#include "db/LocalDatabase.h"
#include "db/SqliteDatabase.h"
#include "db/StoredValues.h"

QCoro::Task<> CallHistoryStore::upsertCallHistoryEntry(QString callId, qint64 conversationId, bool isOutgoing,
                                                       int mediaType, std::optional<QString> peerTitle, QString peerUin,
                                                       int state, QDateTime at)
{
    const qint64 atMs = StoredValues::toMs(at);
    auto job = _database.db()->run([=](SqliteConnection &db) {
        auto statement = db.query("INSERT INTO call_history (call_id, conversation_id, peer_uin, peer_title, media_type, "
                                  "is_outgoing, state, started_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8) "
                                  "ON CONFLICT(call_id) DO UPDATE SET conversation_id = excluded.conversation_id, "
                                  "peer_uin = excluded.peer_uin, peer_title = excluded.peer_title, "
                                  "media_type = excluded.media_type, is_outgoing = excluded.is_outgoing, "
                                  "state = excluded.state, updated_at = excluded.updated_at");
        statement->bind(callId, conversationId, peerUin, peerTitle, mediaType, isOutgoing, state, atMs);
        statement->execute();
    });
    co_await job;
}

QCoro::Task<QList<LocalCallHistoryEntry>> CallHistoryStore::getCallHistory(int limit)
{
    auto job = _database.db()->run([limit](SqliteConnection &db) {
        QList<LocalCallHistoryEntry> entries;
        auto rows = db.query("SELECT * FROM call_history ORDER BY updated_at DESC LIMIT ?1");
        rows->bind(limit);
        while (rows->step()) {
            // started_at is not part of the record, but a row without it is damaged.
            rows->integer("started_at");
            const QString peerUin = rows->text("peer_uin");
            entries.append(LocalCallHistoryEntry({
                .callId = rows->text("call_id"),
                .conversationId = rows->integer("conversation_id"),
                .peerUin = peerUin,
                .peerTitle = rows->optionalText("peer_title").value_or(peerUin),
                .mediaType = int(rows->integer("media_type")),
                .isOutgoing = rows->flag("is_outgoing"),
                .state = int(rows->integer("state")),
                .updatedAtMs = rows->integer("updated_at"),
            }));
        }
        return entries;
    });
    co_return co_await job;
}

QCoro::Task<> CallHistoryStore::deleteCallHistoryEntry(QString callId)
{
    auto job = _database.db()->run([callId](SqliteConnection &db) {
        auto statement = db.query("DELETE FROM call_history WHERE call_id = ?1");
        statement->bind(callId);
        statement->execute();
    });
    co_await job;
}
