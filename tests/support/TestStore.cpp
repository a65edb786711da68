#include "support/TestStore.h"

#include "support/TestAsync.h"

#include <algorithm>
#include <stdexcept>

TestStore::TestStore()
{
    TestAsync::run(_database.open(QStringLiteral("key"), _dir.path()));
}

TestStore::~TestStore()
{
    TestAsync::run(_database.close());
}

LocalMessage TestStore::message(qint64 messageId, qint64 conversationId, qint64 seq, const QString &text,
                                int contentType, qint64 createdAtMs, const QString &sender)
{
    return LocalMessage({
        .messageId = messageId,
        .conversationId = conversationId,
        .seq = seq,
        .senderUin = sender,
        .contentType = contentType,
        .textContent = text.isNull() ? std::nullopt : std::optional<QString>(text),
        .createdAtMs = createdAtMs,
    });
}

LocalHistoryPage TestStore::historyPage(QList<LocalStoredMessageInsert> messages)
{
    if (messages.isEmpty()) {
        throw std::invalid_argument("a history page of no messages");
    }
    const qint64 conversationId = messages.first().message().conversationId();
    if (!std::ranges::all_of(messages, [&](const LocalStoredMessageInsert &insert) {
            return insert.message().conversationId() == conversationId;
        })) {
        throw std::invalid_argument("a history page of several conversations");
    }
    const auto [oldest, newest] = std::ranges::minmax(messages, {}, [](const LocalStoredMessageInsert &insert) {
        return insert.message().seq();
    });
    LocalHistoryPage page;
    page.conversationId = conversationId;
    page.covers = HistoryStretch{oldest.message().seq(), newest.message().seq()};
    page.newestSeq = newest.message().seq();
    page.messages = std::move(messages);
    return page;
}
