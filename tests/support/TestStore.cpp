#include "support/TestStore.h"

#include "support/TestAsync.h"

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
