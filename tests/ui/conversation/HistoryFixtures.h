/*
 * Builds single records for tests from a few arguments, touching no store or server. Messages,
 * calls and outbox rows all lie in conversation 7, and tasks have it as their parent, so they can
 * be combined on one page.
 */
#pragma once

#include "db/LocalCallHistoryEntry.h"
#include "db/LocalConversation.h"
#include "db/LocalMessage.h"
#include "db/OutboxMessage.h"

#include <QDateTime>

// Small records for the conversation page's tests, at local times of a fixed day.
namespace HistoryFixtures {

// Local time keeps day and hour the same on every machine: at(2, 9, 30) is 09:30 on 2 March 2026,
// though its epoch value depends on the time zone.
inline qint64 at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute), Qt::LocalTime).toMSecsSinceEpoch();
}

// The sequence number equals the id, so ids set the order even when the times disagree.
inline LocalMessage text(qint64 id, qint64 atMs, const QString &sender = QStringLiteral("200"),
                         const QString &body = QStringLiteral("hello"))
{
    return LocalMessage({.messageId = id, .conversationId = 7, .seq = id, .senderUin = sender, .textContent = body,
                         .createdAtMs = atMs});
}

inline LocalCallHistoryEntry call(const QString &id, qint64 atMs, int state = 5, int mediaType = 1)
{
    return LocalCallHistoryEntry({.callId = id, .conversationId = 7, .peerUin = QStringLiteral("200"),
                                  .peerTitle = QStringLiteral("Bob"), .mediaType = mediaType, .state = state,
                                  .updatedAtMs = atMs});
}

// The id is the task's own conversation; `source` is the message it was made from, if any.
inline LocalConversation task(qint64 id, std::optional<qint64> source = std::nullopt)
{
    return LocalConversation({.conversationId = id, .type = LocalConversation::typeTask,
                              .title = QStringLiteral("Task %1").arg(id), .parentConversationId = 7,
                              .taskOwnerUin = QStringLiteral("100"), .taskStatus = 1, .taskSourceMessageId = source});
}

inline OutboxMessage outboxRow(const QString &clientId, qint64 atMs, std::optional<QString> error = std::nullopt)
{
    return OutboxMessage({.clientMessageId = clientId, .conversationId = 7, .textContent = QStringLiteral("pending"),
                          .createdAtMs = atMs, .errorText = error});
}

} // namespace HistoryFixtures
