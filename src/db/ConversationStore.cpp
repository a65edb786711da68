#include "db/ConversationStore.h"

#include "db/ColumnMapWriter.h"
#include "db/ConversationSummary.h"
#include "db/DatabaseSchema.h"
#include "db/LocalDatabase.h"
#include "db/MediaReferences.h"
#include "db/SqliteDatabase.h"
#include "db/StoredRowReader.h"
#include "platform/Clock.h"

namespace {

// Deletes the conversation and what hangs on it; the caller holds the transaction.
void deleteConversationRows(SqliteConnection &db, qint64 conversationId, const QStringList &refs)
{
    for (const char *sql :
         {"DELETE FROM message_reactions WHERE conversation_id = ?1", "DELETE FROM messages WHERE conversation_id = ?1",
          "DELETE FROM outbox_messages WHERE conversation_id = ?1",
          "DELETE FROM e2e_read_copies WHERE conversation_id = ?1",
          "DELETE FROM history_gaps WHERE conversation_id = ?1",
          "DELETE FROM conversations WHERE conversation_id = ?1"}) {
        auto statement = db.query(sql);
        statement->bind(conversationId);
        statement->execute();
    }
    MediaReferences::deleteEntriesIfOrphaned(db, refs);
}

bool sameNullableText(const QVariant &value, const std::optional<QString> &stored)
{
    const bool valueIsNull = !value.isValid() || value.isNull();
    if (valueIsNull || !stored) {
        return valueIsNull && !stored;
    }
    return value.toString() == *stored;
}

QVariant nullable(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

QVariant nullable(const std::optional<int> &value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

QCoro::Task<std::optional<LocalConversation>> ConversationStore::getConversation(qint64 conversationId)
{
    auto job = _database.db()->run([conversationId](SqliteConnection &db) -> std::optional<LocalConversation> {
        auto row = db.query("SELECT * FROM conversations WHERE conversation_id = ?1 LIMIT 1");
        row->bind(conversationId);
        if (!row->step()) {
            return std::nullopt;
        }
        return StoredRowReader::conversation(*row);
    });
    co_return co_await job;
}

QCoro::Task<QList<LocalConversation>> ConversationStore::getConversations()
{
    auto job = _database.db()->run([](SqliteConnection &db) {
        QList<LocalConversation> conversations;
        auto rows = db.query("SELECT * FROM conversations WHERE hidden = 0 ORDER BY updated_at DESC");
        while (rows->step()) {
            conversations.append(StoredRowReader::conversation(*rows));
        }
        return conversations;
    });
    co_return co_await job;
}

QCoro::Task<> ConversationStore::upsertConversation(qint64 conversationId, std::optional<QString> title, int type,
                                                    ConversationUpsert options)
{
    const qint64 now = Clock::instance().nowMs();
    // One statement: two overlapping stores of the same new id both land, the second as an update.
    auto job = _database.db()->run([=](SqliteConnection &db) {
        auto statement = db.query(
            "INSERT INTO conversations (conversation_id, type, peer_uin, title, channel_role, group_role, "
            "can_send_messages, is_bot, updated_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, COALESCE(?7, 1), COALESCE(?8, 0), ?9) "
            "ON CONFLICT(conversation_id) DO UPDATE SET "
            "type = excluded.type, "
            "updated_at = CASE WHEN ?10 THEN excluded.updated_at ELSE conversations.updated_at END, "
            "peer_uin = COALESCE(?3, conversations.peer_uin), "
            "title = COALESCE(?4, conversations.title), "
            "channel_role = COALESCE(?5, conversations.channel_role), "
            "group_role = COALESCE(?6, conversations.group_role), "
            "can_send_messages = COALESCE(?7, conversations.can_send_messages), "
            "is_bot = COALESCE(?8, conversations.is_bot)");
        statement->bind(conversationId, type, options.peerUin, title, options.channelRole, options.groupRole,
                        options.canSendMessages, options.isBot, now, options.touchUpdatedAt);
        statement->execute();
    });
    co_await job;
}

QCoro::Task<> ConversationStore::_update(QByteArray sql, qint64 conversationId, QVariantList values)
{
    auto job = _database.db()->run([sql, conversationId, values](SqliteConnection &db) {
        auto statement = db.query(sql);
        statement->bindAt(1, conversationId);
        for (int i = 0; i < values.size(); ++i) {
            statement->bindAt(i + 2, values[i]);
        }
        statement->execute();
    });
    co_await job;
}

QCoro::Task<> ConversationStore::updateConversationTitle(qint64 conversationId, std::optional<QString> title)
{
    return _update("UPDATE conversations SET title = ?2, updated_at = ?3 WHERE conversation_id = ?1", conversationId,
                   {nullable(title), Clock::instance().nowMs()});
}

QCoro::Task<> ConversationStore::updateConversationGroupRole(qint64 conversationId, std::optional<int> role)
{
    return _update("UPDATE conversations SET group_role = ?2, updated_at = ?3 WHERE conversation_id = ?1",
                   conversationId, {nullable(role), Clock::instance().nowMs()});
}

QCoro::Task<> ConversationStore::updateConversationChannelRole(qint64 conversationId, std::optional<int> role)
{
    return _update("UPDATE conversations SET channel_role = ?2, updated_at = ?3 WHERE conversation_id = ?1",
                   conversationId, {nullable(role), Clock::instance().nowMs()});
}

QCoro::Task<> ConversationStore::updateConversationCanSendMessages(qint64 conversationId, bool canSendMessages)
{
    return _update("UPDATE conversations SET can_send_messages = ?2, updated_at = ?3 WHERE conversation_id = ?1",
                   conversationId, {canSendMessages, Clock::instance().nowMs()});
}

QCoro::Task<> ConversationStore::updateConversationAvatar(qint64 conversationId, std::optional<QString> avatarPath,
                                                          std::optional<QString> avatarRef)
{
    return _update("UPDATE conversations SET avatar_ref = ?2, avatar_path = ?3, updated_at = ?4 "
                   "WHERE conversation_id = ?1",
                   conversationId, {nullable(avatarRef), nullable(avatarPath), Clock::instance().nowMs()});
}

QCoro::Task<> ConversationStore::updateConversationSecurity(qint64 conversationId, bool enabled, bool keyChanged,
                                                            std::optional<QString> safetyNumber)
{
    return _update("UPDATE conversations SET e2e_enabled = ?2, e2e_key_changed = ?3, e2e_safety_number = ?4, "
                   "updated_at = ?5 WHERE conversation_id = ?1",
                   conversationId, {enabled, keyChanged, nullable(safetyNumber), Clock::instance().nowMs()});
}

QCoro::Task<> ConversationStore::clearUnread(qint64 conversationId, qint64 readThroughSeq)
{
    return _update("UPDATE conversations SET unread_count = 0, "
                   "read_through_seq = MAX(COALESCE(read_through_seq, 0), ?2) WHERE conversation_id = ?1",
                   conversationId, {readThroughSeq});
}

QCoro::Task<> ConversationStore::incrementUnread(qint64 conversationId)
{
    return _update("UPDATE conversations SET unread_count = unread_count + 1 WHERE conversation_id = ?1",
                   conversationId, {});
}

QCoro::Task<> ConversationStore::markReadByPeer(qint64 conversationId, qint64 seq)
{
    return _update("UPDATE messages SET read_by_peer = 1 WHERE conversation_id = ?1 AND seq <= ?2 AND read_by_peer = 0",
                   conversationId, {seq});
}

QCoro::Task<> ConversationStore::refreshConversationSummary(qint64 conversationId)
{
    const qint64 now = Clock::instance().nowMs();
    auto job = _database.db()->run(
        [conversationId, now](SqliteConnection &db) { ConversationSummary::refresh(db, conversationId, now); });
    co_await job;
}

QCoro::Task<QList<qint64>> ConversationStore::getHiddenConversationIds()
{
    auto job = _database.db()->run([](SqliteConnection &db) {
        QList<qint64> ids;
        auto rows = db.query("SELECT conversation_id FROM conversations WHERE hidden = 1");
        while (rows->step()) {
            ids.append(rows->integer("conversation_id"));
        }
        return ids;
    });
    co_return co_await job;
}

QCoro::Task<QStringList> ConversationStore::deleteConversation(qint64 conversationId)
{
    auto job = _database.db()->run([conversationId](SqliteConnection &db) {
        // Collected inside the transaction, so a message stored meanwhile cannot slip past.
        const QStringList refs = db.transaction([&] {
            const QStringList collected = MediaReferences::collectConversation(db, conversationId);
            deleteConversationRows(db, conversationId, collected);
            return collected;
        });
        return MediaReferences::orphaned(db, refs);
    });
    co_return co_await job;
}

QCoro::Task<QStringList> ConversationStore::syncConversationRoster(QSet<qint64> hiddenIds, QSet<qint64> serverIds,
                                                                   QList<QVariantMap> rows,
                                                                   std::optional<QSet<qint64>> storedBeforeIds)
{
    auto job = _database.db()->run([hiddenIds, serverIds, rows, storedBeforeIds](SqliteConnection &db) {
        const ColumnMapWriter writer("conversations", DatabaseSchema::conversationColumns());
        const QStringList released = db.transaction([&] {
            for (const QVariantMap &row : rows) {
                const qint64 conversationId = ColumnMapWriter::integerKey(row, QStringLiteral("conversation_id"));
                std::optional<std::optional<QString>> storedAvatarRef;
                std::optional<QString> storedAvatarPath;
                {
                    auto stored = db.query("SELECT avatar_ref, avatar_path FROM conversations "
                                           "WHERE conversation_id = ?1 LIMIT 1");
                    stored->bind(conversationId);
                    if (stored->step()) {
                        storedAvatarRef = stored->optionalText("avatar_ref");
                        storedAvatarPath = stored->optionalText("avatar_path");
                    }
                }
                if (!storedAvatarRef) {
                    writer.insert(db, row);
                    continue;
                }
                QVariantMap changes = row;
                const QString avatarRefKey = QStringLiteral("avatar_ref");
                const QString avatarPathKey = QStringLiteral("avatar_path");
                if (changes.contains(avatarRefKey)) {
                    if (sameNullableText(changes.value(avatarRefKey), *storedAvatarRef)) {
                        changes.insert(avatarPathKey, storedAvatarPath ? QVariant(*storedAvatarPath) : QVariant());
                    } else if (!changes.contains(avatarPathKey)) {
                        changes.insert(avatarPathKey, QVariant());
                    }
                }
                changes.remove(QStringLiteral("conversation_id"));
                changes.remove(QStringLiteral("updated_at"));
                writer.update(db, changes, "conversation_id", conversationId);
            }

            QList<qint64> storedIds;
            {
                auto all = db.query("SELECT conversation_id FROM conversations");
                while (all->step()) {
                    storedIds.append(all->integer("conversation_id"));
                }
            }
            QStringList collected;
            for (const qint64 conversationId : storedIds) {
                if (hiddenIds.contains(conversationId) || serverIds.contains(conversationId)
                    || (storedBeforeIds && !storedBeforeIds->contains(conversationId))) {
                    continue;
                }
                const QStringList refs = MediaReferences::collectConversation(db, conversationId);
                collected += refs;
                deleteConversationRows(db, conversationId, refs);
            }
            return collected;
        });
        return MediaReferences::orphaned(db, released);
    });
    co_return co_await job;
}

QCoro::Task<QStringList> ConversationStore::getOrphanedMediaRefs(QStringList refs)
{
    if (MediaReferences::distinct(refs).isEmpty()) {
        co_return QStringList();
    }
    auto job = _database.db()->run([refs](SqliteConnection &db) { return MediaReferences::orphaned(db, refs); });
    co_return co_await job;
}
