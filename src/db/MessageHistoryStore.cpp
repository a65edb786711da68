#include "db/MessageHistoryStore.h"

#include "db/ConversationSummary.h"
#include "db/ExpiredRows.h"
#include "db/HistoryGaps.h"
#include "db/LocalDatabase.h"
#include "db/MediaReferences.h"
#include "db/ReactionSummaryLoader.h"
#include "db/SqliteDatabase.h"
#include "db/StoredRowReader.h"
#include "db/StoredValues.h"
#include "platform/Clock.h"

#include <algorithm>

namespace {

// A column that belongs to the message's current edit: a copy older than the stored edit (a page
// asked for before it, a late push) leaves it as it is.
QByteArray followsEdit(const char *column)
{
    const QByteArray name(column);
    return name + " = CASE WHEN excluded.edit_version >= COALESCE(messages.edit_version, 0) THEN COALESCE(excluded."
        + name + ", messages." + name + ") ELSE messages." + name + " END, ";
}

const QByteArray &storeMessageSql()
{
    static const QByteArray sql =
        "INSERT INTO messages (message_id, conversation_id, seq, sender_uin, content_type, text_content, media_ref, "
        "reply_to, forward_from_message_id, forward_author_uin, forward_source_conversation_id, "
        "forward_source_conversation_type, forward_source_conversation_title, link_preview_url, link_preview_title, "
        "link_preview_description, link_preview_site_name, link_preview_image_ref, created_at, edit_version, "
        "edited_at, delivered, read_by_peer) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23) "
        "ON CONFLICT(message_id) DO UPDATE SET "
        "conversation_id = excluded.conversation_id, seq = excluded.seq, sender_uin = excluded.sender_uin, "
        "content_type = excluded.content_type, created_at = excluded.created_at, "
        + followsEdit("text_content") + followsEdit("link_preview_url") + followsEdit("link_preview_title")
        + followsEdit("link_preview_description") + followsEdit("link_preview_site_name")
        + followsEdit("link_preview_image_ref") + followsEdit("edited_at")
        + "media_ref = COALESCE(excluded.media_ref, messages.media_ref), "
          "reply_to = COALESCE(excluded.reply_to, messages.reply_to), "
          "forward_from_message_id = COALESCE(excluded.forward_from_message_id, messages.forward_from_message_id), "
          "forward_author_uin = COALESCE(excluded.forward_author_uin, messages.forward_author_uin), "
          "forward_source_conversation_id = COALESCE(excluded.forward_source_conversation_id, "
          "messages.forward_source_conversation_id), "
          "forward_source_conversation_type = COALESCE(excluded.forward_source_conversation_type, "
          "messages.forward_source_conversation_type), "
          "forward_source_conversation_title = COALESCE(excluded.forward_source_conversation_title, "
          "messages.forward_source_conversation_title), "
          "edit_version = MAX(COALESCE(messages.edit_version, 0), excluded.edit_version), "
          "delivered = CASE WHEN messages.delivered = 1 OR excluded.delivered = 1 THEN 1 ELSE 0 END, "
          "read_by_peer = CASE WHEN messages.read_by_peer = 1 OR excluded.read_by_peer = 1 THEN 1 ELSE 0 END";
    return sql;
}

// Inserts the message, or merges it into its stored row: given values win, absent ones keep
// the stored value, the higher edit version wins (with the columns that follow it), and
// delivered / read flags never go back.
void storeMessage(SqliteConnection &db, const LocalMessage &message)
{
    auto statement = db.query(storeMessageSql());
    statement->bind(message.messageId(), message.conversationId(), message.seq(), message.senderUin(),
                    message.contentType(), message.textContent(), message.mediaRef(), message.replyTo(),
                    message.forwardFromMessageId(), message.forwardAuthorUin(), message.forwardSourceConversationId(),
                    message.forwardSourceConversationType(), message.forwardSourceConversationTitle(),
                    message.linkPreviewUrl(), message.linkPreviewTitle(), message.linkPreviewDescription(),
                    message.linkPreviewSiteName(), message.linkPreviewImageRef(), message.createdAtMs(),
                    message.editVersion(), message.editedAtMs(), message.delivered(),
                    message.readByPeer());
    statement->execute();
}

void replaceReactions(SqliteConnection &db, const LocalMessage &message, const QList<StoredReactionEntry> &reactions)
{
    {
        auto clear = db.query("DELETE FROM message_reactions WHERE message_id = ?1");
        clear->bind(message.messageId());
        clear->execute();
    }
    for (const StoredReactionEntry &reaction : reactions) {
        auto insert = db.query("INSERT OR IGNORE INTO message_reactions "
                               "(message_id, conversation_id, reactor_uin, emoji, created_at) VALUES (?1, ?2, ?3, ?4, ?5)");
        insert->bind(message.messageId(), message.conversationId(), reaction.reactorUin(), reaction.emoji(),
                     reaction.atMs());
        insert->execute();
    }
}

void advanceSummary(SqliteConnection &db, const LocalMessage &message)
{
    ConversationSummary::advance(db, message.conversationId(), message.contentType(), message.seq(),
                                 message.createdAtMs(), message.textContent());
}

QList<LocalMessage> readMessages(SqliteConnection &db, SqliteQuery &rows, qint64 conversationId,
                                 const QString &viewerUin)
{
    // Rows are read first and the reactions after, in one query for the whole page.
    QList<LocalMessage> messages;
    while (rows->step()) {
        messages.append(StoredRowReader::message(*rows, {}));
    }
    QList<qint64> ids;
    ids.reserve(messages.size());
    for (const LocalMessage &message : messages) {
        ids.append(message.messageId());
    }
    const auto summaries = ReactionSummaryLoader::load(db, conversationId, ids, viewerUin);
    if (summaries.isEmpty()) {
        return messages;
    }
    for (LocalMessage &message : messages) {
        const auto it = summaries.constFind(message.messageId());
        if (it != summaries.constEnd()) {
            auto fields = message.fields();
            fields.reactions = *it;
            message = LocalMessage(std::move(fields));
        }
    }
    return messages;
}

bool wasDeleted(SqliteConnection &db, qint64 messageId)
{
    auto row = db.query("SELECT 1 FROM deleted_messages WHERE message_id = ?1");
    row->bind(messageId);
    return row->step();
}

// A message stored needs the plaintext kept of its copy no more.
void forgetReadCopy(SqliteConnection &db, const LocalStoredMessageInsert &insert)
{
    if (!insert.readCopy()) {
        return;
    }
    auto statement = db.query("DELETE FROM e2e_read_copies WHERE peer_device_id = ?1 AND ciphertext_digest = ?2");
    statement->bind(insert.readCopy()->senderDeviceId, insert.readCopy()->ciphertextDigest);
    statement->execute();
}

// The highest seq stored in the conversation; none without messages.
std::optional<qint64> newestSeq(SqliteConnection &db, qint64 conversationId)
{
    auto row = db.query("SELECT MAX(seq) AS newest FROM messages WHERE conversation_id = ?1");
    row->bind(conversationId);
    return row->step() ? row->optionalInteger("newest") : std::nullopt;
}

bool isConversationStored(SqliteConnection &db, qint64 conversationId)
{
    auto row = db.query("SELECT 1 FROM conversations WHERE conversation_id = ?1");
    row->bind(conversationId);
    return row->step();
}

bool isStored(SqliteConnection &db, qint64 messageId)
{
    auto known = db.query("SELECT 1 FROM messages WHERE message_id = ?1");
    known->bind(messageId);
    return known->step();
}

std::optional<qint64> readThroughSeq(SqliteConnection &db, qint64 conversationId)
{
    auto row = db.query("SELECT read_through_seq FROM conversations WHERE conversation_id = ?1");
    row->bind(conversationId);
    return row->step() ? row->optionalInteger("read_through_seq") : std::nullopt;
}

void countUnread(SqliteConnection &db, qint64 conversationId, int count)
{
    auto unread = db.query("UPDATE conversations SET unread_count = unread_count + ?2 WHERE conversation_id = ?1");
    unread->bind(conversationId, count);
    unread->execute();
}

// A single message, as a push or a send's reply brings it: what lies between the newest stored
// message and it is recorded as a gap, and its own seq is known from now on.
void storeOne(SqliteConnection &db, const LocalMessage &message)
{
    const std::optional<qint64> newest = newestSeq(db, message.conversationId());
    storeMessage(db, message);
    HistoryGaps::noteStored(db, message.conversationId(), newest, message.seq());
    HistoryGaps::cover(db, message.conversationId(), HistoryStretch{message.seq(), message.seq()});
}

// One history page, inside the caller's transaction: its newest message becomes the last message,
// unless a newer one is stored. A message new to the device, not sent by `ownUin` and not read yet
// counts as unread when it arrived while the device was away: above the newest one stored before,
// or in a recorded gap. Messages at the far end of the history that a screen pages in count for
// nothing. A page asked for a stored conversation that is gone now stores nothing.
void storePage(SqliteConnection &db, const LocalHistoryPage &page, const QString &ownUin)
{
    if (page.forStoredConversation && !isConversationStored(db, page.conversationId)) {
        for (const LocalStoredMessageInsert &insert : page.messages) {
            forgetReadCopy(db, insert);
        }
        return;
    }
    const std::optional<qint64> newestBefore = newestSeq(db, page.conversationId);
    const qint64 readThrough = readThroughSeq(db, page.conversationId).value_or(0);
    const LocalMessage *newest = nullptr;
    int unread = 0;
    for (const LocalStoredMessageInsert &insert : page.messages) {
        const LocalMessage &message = insert.message();
        forgetReadCopy(db, insert);
        if (wasDeleted(db, message.messageId())) {
            continue;
        }
        if (message.senderUin() != ownUin && message.contentType() != LocalMessage::withoutCopyHere
            && message.seq() > readThrough
            && ((newestBefore && message.seq() > *newestBefore)
                || HistoryGaps::contains(db, message.conversationId(), message.seq()))
            && !isStored(db, message.messageId())) {
            ++unread;
        }
        storeMessage(db, message);
        if (insert.reactions()) {
            replaceReactions(db, message, *insert.reactions());
        }
        if (!newest || message.seq() > newest->seq()) {
            newest = &message;
        }
    }
    // The page speaks for its newest seq even when that message could not be stored: what lies
    // below it is there to be read all the same.
    std::optional<qint64> newestHeld = page.newestSeq;
    if (newest && (!newestHeld || newest->seq() > *newestHeld)) {
        newestHeld = newest->seq();
    }
    if (newestHeld) {
        HistoryGaps::noteStored(db, page.conversationId, newestBefore, *newestHeld);
    }
    if (page.covers) {
        HistoryGaps::cover(db, page.conversationId, *page.covers);
    }
    for (const qint64 seq : page.readLater) {
        HistoryGaps::open(db, page.conversationId, HistoryStretch{seq, seq});
    }
    if (unread > 0) {
        countUnread(db, page.conversationId, unread);
    }
    if (newest) {
        advanceSummary(db, *newest);
    }
}

} // namespace

QCoro::Task<> MessageHistoryStore::insertMessage(LocalMessage message, std::optional<QList<StoredReactionEntry>> reactions)
{
    auto job = _database.db()->run([message, reactions](SqliteConnection &db) {
        db.transaction([&] {
            storeOne(db, message);
            if (reactions) {
                replaceReactions(db, message, *reactions);
            }
            advanceSummary(db, message);
        });
    });
    co_await job;
}

QCoro::Task<> MessageHistoryStore::storeHistoryPage(LocalHistoryPage page, QString ownUin)
{
    auto job = _database.db()->run(
        [page, ownUin](SqliteConnection &db) { db.transaction([&] { storePage(db, page, ownUin); }); });
    co_await job;
}

QCoro::Task<> MessageHistoryStore::insertSummaryPages(QList<LocalHistoryPage> pages, QString ownUin)
{
    pages.removeIf([](const LocalHistoryPage &page) {
        return page.messages.isEmpty() && !page.covers && !page.newestSeq && page.readLater.isEmpty();
    });
    if (pages.isEmpty()) {
        co_return;
    }
    auto job = _database.db()->run([pages, ownUin](SqliteConnection &db) {
        db.transaction([&] {
            for (const LocalHistoryPage &page : pages) {
                storePage(db, page, ownUin);
            }
        });
    });
    co_await job;
}

QCoro::Task<QList<bool>> MessageHistoryStore::storeArrivedMessages(QList<LocalStoredMessageInsert> messages,
                                                                  QString ownUin)
{
    auto job = _database.db()->run([messages, ownUin](SqliteConnection &db) {
        QList<bool> arrived;
        arrived.reserve(messages.size());
        db.transaction([&] {
            for (const LocalStoredMessageInsert &insert : messages) {
                const LocalMessage &message = insert.message();
                forgetReadCopy(db, insert);
                if (wasDeleted(db, message.messageId())) {
                    arrived.append(false);
                    continue;
                }
                const bool isNew = !isStored(db, message.messageId());
                storeOne(db, message);
                if (insert.reactions()) {
                    replaceReactions(db, message, *insert.reactions());
                }
                advanceSummary(db, message);
                if (isNew && message.senderUin() != ownUin
                    && message.seq() > readThroughSeq(db, message.conversationId()).value_or(0)) {
                    countUnread(db, message.conversationId(), 1);
                }
                arrived.append(isNew);
            }
        });
        return arrived;
    });
    co_return co_await job;
}

QCoro::Task<QList<LocalMessage>> MessageHistoryStore::getMessages(qint64 conversationId, int pageSize,
                                                                 std::optional<qint64> beforeSeq, QString viewerUin)
{
    auto job = _database.db()->run([=](SqliteConnection &db) {
        // Two statements rather than one with an optional bound: each walks the index from its start.
        QList<LocalMessage> page;
        if (beforeSeq) {
            auto rows = db.query("SELECT * FROM messages WHERE conversation_id = ?1 AND seq < ?2 "
                                 "ORDER BY seq DESC LIMIT ?3");
            rows->bind(conversationId, *beforeSeq, pageSize);
            page = readMessages(db, rows, conversationId, viewerUin);
        } else {
            auto rows = db.query("SELECT * FROM messages WHERE conversation_id = ?1 ORDER BY seq DESC LIMIT ?2");
            rows->bind(conversationId, pageSize);
            page = readMessages(db, rows, conversationId, viewerUin);
        }
        std::reverse(page.begin(), page.end());
        return page;
    });
    co_return co_await job;
}

QCoro::Task<QList<qint64>> MessageHistoryStore::getMessageIdsBetween(qint64 conversationId, qint64 fromSeq,
                                                                     qint64 toSeq)
{
    auto job = _database.db()->run([=](SqliteConnection &db) {
        auto rows = db.query("SELECT message_id FROM messages WHERE conversation_id = ?1 AND seq >= ?2 AND seq <= ?3 "
                             "ORDER BY seq");
        rows->bind(conversationId, fromSeq, toSeq);
        QList<qint64> ids;
        while (rows->step()) {
            ids.append(rows->integer("message_id"));
        }
        return ids;
    });
    co_return co_await job;
}

QCoro::Task<QList<qint64>> MessageHistoryStore::getMessageIdsNotSentBy(qint64 conversationId, QString senderUin)
{
    auto job = _database.db()->run([conversationId, senderUin](SqliteConnection &db) {
        auto rows = db.query("SELECT message_id FROM messages WHERE conversation_id = ?1 AND sender_uin <> ?2 "
                             "ORDER BY seq");
        rows->bind(conversationId, senderUin);
        QList<qint64> ids;
        while (rows->step()) {
            ids.append(rows->integer("message_id"));
        }
        return ids;
    });
    co_return co_await job;
}

QCoro::Task<std::optional<qint64>> MessageHistoryStore::getNewestMessageSeq(qint64 conversationId)
{
    auto job = _database.db()->run([conversationId](SqliteConnection &db) { return newestSeq(db, conversationId); });
    co_return co_await job;
}

QCoro::Task<QHash<qint64, qint64>> MessageHistoryStore::getNewestMessageSeqs()
{
    auto job = _database.db()->run([](SqliteConnection &db) {
        auto rows = db.query("SELECT conversation_id, MAX(seq) AS newest FROM messages GROUP BY conversation_id");
        QHash<qint64, qint64> newest;
        while (rows->step()) {
            newest.insert(rows->integer("conversation_id"), rows->integer("newest"));
        }
        return newest;
    });
    co_return co_await job;
}

QCoro::Task<bool> MessageHistoryStore::wasMessageDeleted(qint64 messageId)
{
    auto job = _database.db()->run([messageId](SqliteConnection &db) { return wasDeleted(db, messageId); });
    co_return co_await job;
}

QCoro::Task<std::optional<LocalMessage>> MessageHistoryStore::getMessageById(qint64 messageId, QString viewerUin)
{
    auto job = _database.db()->run([messageId, viewerUin](SqliteConnection &db) -> std::optional<LocalMessage> {
        std::optional<LocalMessage> message;
        {
            auto row = db.query("SELECT * FROM messages WHERE message_id = ?1 LIMIT 1");
            row->bind(messageId);
            if (!row->step()) {
                return std::nullopt;
            }
            message = StoredRowReader::message(*row, {});
        }
        const auto summaries = ReactionSummaryLoader::load(db, message->conversationId(), {messageId}, viewerUin);
        auto fields = message->fields();
        fields.reactions = summaries.value(messageId);
        return LocalMessage(std::move(fields));
    });
    co_return co_await job;
}

QCoro::Task<> MessageHistoryStore::updateMessageContent(qint64 conversationId, qint64 messageId,
                                                        std::optional<QString> text, int editVersion, QDateTime editedAt,
                                                        std::optional<QString> linkPreviewUrl,
                                                        std::optional<QString> linkPreviewTitle,
                                                        std::optional<QString> linkPreviewDescription,
                                                        std::optional<QString> linkPreviewSiteName,
                                                        std::optional<QString> linkPreviewImageRef)
{
    auto job = _database.db()->run([=](SqliteConnection &db) {
        auto statement = db.query("UPDATE messages SET text_content = ?3, edit_version = ?4, edited_at = ?5, "
                                  "link_preview_url = ?6, link_preview_title = ?7, link_preview_description = ?8, "
                                  "link_preview_site_name = ?9, link_preview_image_ref = ?10 "
                                  "WHERE conversation_id = ?1 AND message_id = ?2");
        statement->bind(conversationId, messageId, text, editVersion, StoredValues::toMs(editedAt), linkPreviewUrl,
                        linkPreviewTitle, linkPreviewDescription, linkPreviewSiteName, linkPreviewImageRef);
        statement->execute();
    });
    co_await job;
}

QCoro::Task<QStringList> MessageHistoryStore::deleteMessages(qint64 conversationId, QList<qint64> messageIds)
{
    return _delete(conversationId, std::move(messageIds), true);
}

QCoro::Task<QStringList> MessageHistoryStore::removeMessagesGoneFromServer(qint64 conversationId,
                                                                           QList<qint64> messageIds)
{
    return _delete(conversationId, std::move(messageIds), false);
}

QCoro::Task<QStringList> MessageHistoryStore::_delete(qint64 conversationId, QList<qint64> messageIds, bool remember)
{
    if (messageIds.isEmpty()) {
        co_return QStringList();
    }
    const qint64 now = Clock::instance().nowMs();
    auto job = _database.db()->run([conversationId, messageIds, now, remember](SqliteConnection &db) {
        const QString ids = StoredValues::jsonList(messageIds);
        const QStringList refs = db.transaction([&] {
            const QStringList collected = MediaReferences::collectMessages(db, conversationId, messageIds);
            if (remember) {
                ExpiredRows::purgeDeletedMessages(db, now);
                auto remembered = db.query("INSERT OR REPLACE INTO deleted_messages (message_id, conversation_id, "
                                           "deleted_at) SELECT value, ?1, ?3 FROM json_each(?2)");
                remembered->bind(conversationId, ids, now);
                remembered->execute();
            }
            for (const char *sql : {"DELETE FROM message_reactions WHERE conversation_id = ?1 "
                                    "AND message_id IN (SELECT value FROM json_each(?2))",
                                    "DELETE FROM messages WHERE conversation_id = ?1 "
                                    "AND message_id IN (SELECT value FROM json_each(?2))"}) {
                auto statement = db.query(sql);
                statement->bind(conversationId, ids);
                statement->execute();
            }
            MediaReferences::deleteEntriesIfOrphaned(db, collected);
            return collected;
        });
        return MediaReferences::orphaned(db, refs);
    });
    co_return co_await job;
}

QCoro::Task<QList<LocalHistoryGap>> MessageHistoryStore::getHistoryGaps()
{
    auto job = _database.db()->run([](SqliteConnection &db) { return HistoryGaps::all(db); });
    co_return co_await job;
}

QCoro::Task<> MessageHistoryStore::forgetHistoryGaps(qint64 conversationId)
{
    auto job = _database.db()->run([conversationId](SqliteConnection &db) { HistoryGaps::forget(db, conversationId); });
    co_await job;
}

QCoro::Task<std::optional<LocalHistoryGap>> MessageHistoryStore::getNewestHistoryGapWithin(qint64 conversationId,
                                                                                           qint64 fromSeq, qint64 toSeq)
{
    auto job = _database.db()->run(
        [=](SqliteConnection &db) { return HistoryGaps::newestWithin(db, conversationId, fromSeq, toSeq); });
    co_return co_await job;
}

QCoro::Task<> MessageHistoryStore::setMessageReaction(qint64 conversationId, qint64 messageId, QString reactorUin,
                                                      QString emoji, bool add, std::optional<QDateTime> at)
{
    const qint64 atMs = at ? StoredValues::toMs(*at) : Clock::instance().nowMs();
    auto job = _database.db()->run([=](SqliteConnection &db) {
        if (add) {
            auto insert = db.query("INSERT OR IGNORE INTO message_reactions "
                                   "(message_id, conversation_id, reactor_uin, emoji, created_at) VALUES (?1, ?2, ?3, ?4, ?5)");
            insert->bind(messageId, conversationId, reactorUin, emoji, atMs);
            insert->execute();
        } else {
            auto remove = db.query("DELETE FROM message_reactions WHERE message_id = ?1 AND reactor_uin = ?2 AND emoji = ?3");
            remove->bind(messageId, reactorUin, emoji);
            remove->execute();
        }
    });
    co_await job;
}

QCoro::Task<bool> MessageHistoryStore::hasReaction(qint64 messageId, QString reactorUin, QString emoji)
{
    auto job = _database.db()->run([=](SqliteConnection &db) {
        auto row = db.query("SELECT 1 FROM message_reactions WHERE message_id = ?1 AND reactor_uin = ?2 AND emoji = ?3 LIMIT 1");
        row->bind(messageId, reactorUin, emoji);
        return row->step();
    });
    co_return co_await job;
}
