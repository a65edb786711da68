#include "db/LocalSearchStore.h"

#include "db/LocalDatabase.h"
#include "db/ReactionSummaryLoader.h"
#include "db/SearchPreview.h"
#include "db/SearchQueryMatcher.h"
#include "db/SqliteDatabase.h"
#include "db/StoredRowReader.h"

#include <QHash>

#include <vector>

namespace {

// Every clause, as a balanced tree of ANDs: SQLite refuses an expression more than 1,000 deep,
// which a flat chain of a long pasted text's words would be.
QByteArray allOf(const QList<QByteArray> &clauses, qsizetype from, qsizetype to)
{
    if (to - from == 1) {
        return clauses.at(from);
    }
    const qsizetype middle = from + (to - from) / 2;
    return '(' + allOf(clauses, from, middle) + " AND " + allOf(clauses, middle, to) + ')';
}

// One clause per token, "(unicode_like(col1, ?n) OR unicode_like(col2, ?n) ...)": every token in
// at least one column. A token is bound once, as parameter n, whatever the number of columns, so a
// long query stays within SQLite's limit of parameters. Columns are lower-cased by Unicode rules;
// the tokens already are.
QByteArray matchCondition(const std::vector<const char *> &columns, qsizetype tokenCount, int &nextParameter)
{
    QList<QByteArray> clauses;
    clauses.reserve(tokenCount);
    for (qsizetype token = 0; token < tokenCount; ++token) {
        const QByteArray parameter = '?' + QByteArray::number(nextParameter++);
        QByteArray clause = "(";
        bool firstColumn = true;
        for (const char *column : columns) {
            if (!firstColumn) {
                clause += " OR ";
            }
            firstColumn = false;
            clause += "unicode_like(" + QByteArray(column) + ", " + parameter + ')';
        }
        clauses.append(clause + ')');
    }
    return allOf(clauses, 0, clauses.size());
}

// Token by token, the token between two percent signs. Its own % and _ keep their pattern meaning.
void bindMatch(SqliteStatement &statement, const QStringList &tokens, int &nextParameter)
{
    for (const QString &token : tokens) {
        statement.bindAt(nextParameter++, QLatin1Char('%') + token + QLatin1Char('%'));
    }
}

// The query's words, each once.
QStringList distinctTokens(const QString &query)
{
    QStringList tokens = SearchQueryMatcher::tokenize(query);
    tokens.removeDuplicates();
    return tokens;
}

template<typename Record, typename Reader>
QList<Record> searchRows(SqliteConnection &db, const QByteArray &select, const std::vector<const char *> &columns,
                         const QByteArray &order, const QStringList &tokens, int limit, Reader read)
{
    int parameter = 1;
    // Built first: the LIMIT's number is only known once the condition has numbered its parameters.
    const QByteArray condition = matchCondition(columns, tokens.size(), parameter);
    const QByteArray sql = select + condition + order + " LIMIT ?" + QByteArray::number(parameter);
    auto rows = db.query(sql);
    int bindAt = 1;
    bindMatch(*rows, tokens, bindAt);
    rows->bindAt(bindAt, limit);
    QList<Record> found;
    while (rows->step()) {
        found.append(read(*rows));
    }
    return found;
}

struct KindQuery
{
    const char *filter;
    std::vector<const char *> columns;
    int limit;
};

KindQuery kindQuery(LocalSearchStore::MessageKind kind)
{
    const std::vector<const char *> attachmentColumns{"me.file_name", "me.mime_type", "m.text_content", "c.title",
                                                      "c.peer_uin"};
    switch (kind) {
    case LocalSearchStore::MessageKind::Text:
        return {"m.content_type = 0 AND (m.link_preview_url IS NULL OR m.link_preview_url = '')",
                {"m.text_content", "c.title", "c.peer_uin"},
                10};
    case LocalSearchStore::MessageKind::Link:
        // The same expression as the partial index of link messages, so that the search walks it.
        return {"(m.link_preview_url IS NOT NULL OR m.text_content LIKE '%http://%' OR m.text_content LIKE '%https://%')",
                {"m.link_preview_title", "m.link_preview_description", "m.link_preview_site_name", "m.link_preview_url",
                 "m.text_content", "c.title", "c.peer_uin"},
                6};
    case LocalSearchStore::MessageKind::Media:
        return {"m.content_type IN (1, 2)", attachmentColumns, 6};
    case LocalSearchStore::MessageKind::File:
        return {"m.content_type = 3", attachmentColumns, 6};
    case LocalSearchStore::MessageKind::Voice:
        return {"m.content_type = 4", attachmentColumns, 6};
    }
    return {"0", {"m.text_content"}, 0};
}

QString previewSource(LocalSearchStore::MessageKind kind, const SqliteStatement &row)
{
    const auto text = [&](const char *column) { return row.optionalText(column).value_or(QString()); };
    switch (kind) {
    case LocalSearchStore::MessageKind::Text:
        return text("text_content");
    case LocalSearchStore::MessageKind::Link:
        return SearchPreview::joinParts({text("link_preview_title"), text("link_preview_site_name"),
                                         text("link_preview_url"), text("text_content")});
    default:
        return SearchPreview::joinParts({text("media_file_name"), text("text_content"), text("media_mime_type")});
    }
}

QString hitTitle(const SqliteStatement &row, qint64 conversationId)
{
    const auto title = row.optionalText("conversation_title");
    if (title && !title->trimmed().isEmpty()) {
        return title->trimmed();
    }
    const auto peer = row.optionalText("conversation_peer_uin");
    if (peer && !peer->isEmpty()) {
        return *peer;
    }
    return QLatin1Char('#') + QString::number(conversationId);
}

} // namespace

QCoro::Task<QList<LocalConversation>> LocalSearchStore::searchConversations(QString query)
{
    const QStringList tokens = distinctTokens(query);
    if (tokens.isEmpty()) {
        co_return QList<LocalConversation>();
    }
    auto job = _database.db()->run([tokens](SqliteConnection &db) {
        return searchRows<LocalConversation>(db, "SELECT * FROM conversations WHERE hidden = 0 AND type <> 3 AND ",
                                             {"title", "peer_uin", "last_message_text"}, " ORDER BY updated_at DESC",
                                             tokens, 8, &StoredRowReader::conversation);
    });
    co_return co_await job;
}

QCoro::Task<QList<LocalContact>> LocalSearchStore::searchContacts(QString query)
{
    const QStringList tokens = distinctTokens(query);
    if (tokens.isEmpty()) {
        co_return QList<LocalContact>();
    }
    auto job = _database.db()->run([tokens](SqliteConnection &db) {
        return searchRows<LocalContact>(db, "SELECT * FROM contacts WHERE ",
                                        {"display_name", "local_display_name", "username", "uin"},
                                        " ORDER BY is_online DESC, last_seen_at DESC, added_at DESC", tokens, 8,
                                        &StoredRowReader::contact);
    });
    co_return co_await job;
}

QCoro::Task<QList<LocalConversation>> LocalSearchStore::searchTaskConversations(QString query)
{
    const QStringList tokens = distinctTokens(query);
    if (tokens.isEmpty()) {
        co_return QList<LocalConversation>();
    }
    auto job = _database.db()->run([tokens](SqliteConnection &db) {
        return searchRows<LocalConversation>(db, "SELECT * FROM conversations WHERE hidden = 0 AND type = 3 AND ",
                                             {"title", "task_description", "task_owner_uin", "task_assignee_uin"},
                                             " ORDER BY updated_at DESC", tokens, 6, &StoredRowReader::conversation);
    });
    co_return co_await job;
}

QCoro::Task<QList<LocalMessageSearchHit>> LocalSearchStore::searchMessagesGlobal(QString query, QString viewerUin)
{
    return _searchMessages(MessageKind::Text, std::move(query), std::move(viewerUin));
}

QCoro::Task<QList<LocalMessageSearchHit>> LocalSearchStore::searchLinkMessagesGlobal(QString query, QString viewerUin)
{
    return _searchMessages(MessageKind::Link, std::move(query), std::move(viewerUin));
}

QCoro::Task<QList<LocalMessageSearchHit>> LocalSearchStore::searchMediaMessagesGlobal(QString query, QString viewerUin)
{
    return _searchMessages(MessageKind::Media, std::move(query), std::move(viewerUin));
}

QCoro::Task<QList<LocalMessageSearchHit>> LocalSearchStore::searchFileMessagesGlobal(QString query, QString viewerUin)
{
    return _searchMessages(MessageKind::File, std::move(query), std::move(viewerUin));
}

QCoro::Task<QList<LocalMessageSearchHit>> LocalSearchStore::searchVoiceMessagesGlobal(QString query, QString viewerUin)
{
    return _searchMessages(MessageKind::Voice, std::move(query), std::move(viewerUin));
}

QCoro::Task<QList<LocalMessageSearchHit>> LocalSearchStore::_searchMessages(MessageKind kind, QString query,
                                                                           QString viewerUin)
{
    const QStringList tokens = distinctTokens(query);
    if (tokens.isEmpty()) {
        co_return QList<LocalMessageSearchHit>();
    }
    auto job = _database.db()->run([kind, tokens, viewerUin](SqliteConnection &db) {
        const KindQuery kindSql = kindQuery(kind);
        int parameter = 1;
        const QByteArray condition = matchCondition(kindSql.columns, tokens.size(), parameter);
        const QByteArray sql =
            "SELECT m.*, c.type AS conversation_type, c.title AS conversation_title, c.peer_uin AS conversation_peer_uin, "
            "c.avatar_ref AS conversation_avatar_ref, c.avatar_path AS conversation_avatar_path, "
            "me.file_name AS media_file_name, me.mime_type AS media_mime_type, "
            "(SELECT COALESCE(NULLIF(ct.local_display_name, ''), ct.display_name) FROM contacts ct "
            "WHERE ct.uin = m.sender_uin) AS sender_name "
            "FROM messages m JOIN conversations c ON c.conversation_id = m.conversation_id "
            "LEFT JOIN media_entries me ON me.media_ref = m.media_ref "
            "WHERE c.hidden = 0 AND c.type <> 3 AND "
            + QByteArray(kindSql.filter) + " AND " + condition
            + " ORDER BY m.created_at DESC LIMIT ?" + QByteArray::number(parameter);

        struct Row
        {
            LocalMessage message;
            LocalMessageSearchHit::Fields hit;
        };
        QList<Row> rows;
        QList<qint64> conversationOrder;
        QHash<qint64, QList<qint64>> idsByConversation;
        {
            auto statement = db.query(sql);
            int bindAt = 1;
            bindMatch(*statement, tokens, bindAt);
            statement->bindAt(bindAt, kindSql.limit);
            while (statement->step()) {
                LocalMessage message = StoredRowReader::message(*statement, {});
                const qint64 conversationId = message.conversationId();
                if (!idsByConversation.contains(conversationId)) {
                    conversationOrder.append(conversationId);
                }
                idsByConversation[conversationId].append(message.messageId());
                rows.append({message,
                             {
                                 .conversationId = conversationId,
                                 .conversationType = int(statement->integerOr("conversation_type", 0)),
                                 .conversationTitle = hitTitle(*statement, conversationId),
                                 .peerUin = statement->optionalText("conversation_peer_uin"),
                                 .conversationAvatarRef = statement->optionalText("conversation_avatar_ref"),
                                 .conversationAvatarPath = statement->optionalText("conversation_avatar_path"),
                                 .previewText = SearchPreview::excerpt(previewSource(kind, *statement), tokens),
                                 .senderName = statement->optionalText("sender_name"),
                             }});
            }
        }
        QHash<qint64, QList<LocalReactionSummary>> summaries;
        for (const qint64 conversationId : conversationOrder) {
            summaries.insert(ReactionSummaryLoader::load(db, conversationId, idsByConversation.value(conversationId),
                                                         viewerUin));
        }
        QList<LocalMessageSearchHit> hits;
        hits.reserve(rows.size());
        for (Row &row : rows) {
            auto messageFields = row.message.fields();
            messageFields.reactions = summaries.value(messageFields.messageId);
            row.hit.message = LocalMessage(std::move(messageFields));
            hits.append(LocalMessageSearchHit(std::move(row.hit)));
        }
        return hits;
    });
    co_return co_await job;
}
