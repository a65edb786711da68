#pragma once

// A long stored history as the chat service stores it, shared by the benchmarks that need one:
// nine words of a small vocabulary per message, and every markEvery-th message also saying
// "quarterly Report attached" so that a search for it hits a known share of the messages.

#include "db/LocalStoredMessageInsert.h"
#include "db/MessageStore.h"
#include "support/TestStore.h"

#include <QByteArray>
#include <QCoroTask>
#include <QStringList>

#include <algorithm>

namespace StoredHistory {

constexpr int pageSize = 50;
constexpr qint64 baseMs = 1'700'000'000'000;
constexpr int defaultMarkEvery = 97;
// The account whose device holds the history: it wrote the odd messages.
inline const QString ownUin = QStringLiteral("100");

inline const QStringList &words()
{
    static const QStringList all = QStringLiteral(
        "the meeting moved to friday please send the draft before noon thanks a lot see you soon "
        "привет как дела встреча завтра в десять утра all good here call me when you can")
                                       .split(QLatin1Char(' '));
    return all;
}

inline QString textFor(qint64 seq, int markEvery = defaultMarkEvery)
{
    QString text;
    quint64 state = quint64(seq) * 6364136223846793005ULL + 1442695040888963407ULL;
    for (int i = 0; i < 9; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        text += words()[int((state >> 33) % quint64(words().size()))] + QLatin1Char(' ');
    }
    if (seq % markEvery == 0) {
        text += QStringLiteral("quarterly Report attached");
    }
    return text.trimmed();
}

inline LocalMessage makeMessage(qint64 conversationId, qint64 seq, int markEvery = defaultMarkEvery)
{
    return LocalMessage({
        .messageId = conversationId * 10'000'000 + seq,
        .conversationId = conversationId,
        .seq = seq,
        .senderUin = seq % 2 ? ownUin : QStringLiteral("200"),
        .textContent = textFor(seq, markEvery),
        .createdAtMs = baseMs + seq * 1000,
        .delivered = true,
    });
}

// Server history pages, newest first, as a scroll back through them stores them: one transaction
// per page, the older pages leaving the summary to the newest, each page awaited before the next is
// built. Conversations firstConversation onwards.
inline QCoro::Task<> storePages(MessageStore &store, qint64 firstConversation, int conversations, qint64 perConversation,
                                int markEvery = defaultMarkEvery)
{
    for (qint64 conversation = firstConversation; conversation < firstConversation + conversations; ++conversation) {
        auto created = store.upsertConversation(conversation, QStringLiteral("Conversation %1").arg(conversation), 1);
        co_await created;
        for (qint64 top = perConversation; top > 0; top -= pageSize) {
            QList<LocalStoredMessageInsert> page;
            page.reserve(pageSize);
            for (qint64 seq = std::max<qint64>(1, top - pageSize + 1); seq <= top; ++seq) {
                page.append(LocalStoredMessageInsert({makeMessage(conversation, seq, markEvery), std::nullopt}));
            }
            auto stored = store.storeHistoryPage(TestStore::historyPage(std::move(page)), ownUin);
            co_await stored;
        }
    }
}

// The store's global text-message search as one raw statement, with SQLite's own LOWER (which
// folds ASCII letters only) in place of the store's Unicode lower-casing: ?n is "%token%".
inline QByteArray rawTextSearchSql(int tokenCount)
{
    QByteArray sql = "SELECT m.*, c.type, c.title, c.peer_uin, c.avatar_ref, c.avatar_path FROM messages m "
                     "JOIN conversations c ON c.conversation_id = m.conversation_id LEFT JOIN media_entries me ON me.media_ref = m.media_ref "
                     "WHERE c.hidden = 0 AND c.type <> 3 AND m.content_type = 0 AND (m.link_preview_url IS NULL OR m.link_preview_url = '') ";
    for (int token = 1; token <= tokenCount; ++token) {
        const QByteArray n = QByteArray::number(token);
        sql += "AND (lower(COALESCE(m.text_content, '')) LIKE ?" + n + " OR lower(COALESCE(c.title, '')) LIKE ?" + n
               + " OR lower(COALESCE(c.peer_uin, '')) LIKE ?" + n + ") ";
    }
    return sql + "ORDER BY m.created_at DESC LIMIT 10";
}

} // namespace StoredHistory
