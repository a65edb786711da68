#pragma once

#include "db/ConversationUpsert.h"
#include "db/LocalConversation.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class LocalDatabase;

// The conversations table: reading, storing and changing conversations, their unread counters
// and summaries, deleting them with everything that hangs on them, and the server's roster.
class ConversationStore
{
public:
    explicit ConversationStore(LocalDatabase &database) : _database(database) {}

    QCoro::Task<std::optional<LocalConversation>> getConversation(qint64 conversationId);
    // Every conversation not hidden locally, the most recently changed first.
    QCoro::Task<QList<LocalConversation>> getConversations();
    QCoro::Task<> upsertConversation(qint64 conversationId, std::optional<QString> title, int type,
                                     ConversationUpsert options = {});
    QCoro::Task<> updateConversationTitle(qint64 conversationId, std::optional<QString> title);
    QCoro::Task<> updateConversationGroupRole(qint64 conversationId, std::optional<int> role);
    QCoro::Task<> updateConversationChannelRole(qint64 conversationId, std::optional<int> role);
    QCoro::Task<> updateConversationCanSendMessages(qint64 conversationId, bool canSendMessages);
    QCoro::Task<> updateConversationAvatar(qint64 conversationId, std::optional<QString> avatarPath,
                                           std::optional<QString> avatarRef);
    QCoro::Task<> updateConversationSecurity(qint64 conversationId, bool enabled, bool keyChanged,
                                             std::optional<QString> safetyNumber);
    QCoro::Task<> clearUnread(qint64 conversationId, qint64 readThroughSeq);
    QCoro::Task<> incrementUnread(qint64 conversationId);
    // Marks every message up to the sequence number as read by the peer.
    QCoro::Task<> markReadByPeer(qint64 conversationId, qint64 seq);
    QCoro::Task<> refreshConversationSummary(qint64 conversationId);
    QCoro::Task<QList<qint64>> getHiddenConversationIds();
    // Deletes the conversation with its messages, reactions, outbox rows and media entries no
    // other message uses; returns the media references set free.
    QCoro::Task<QStringList> deleteConversation(qint64 conversationId);
    // Stores the server's roster rows (column maps holding conversation_id) and deletes every
    // stored conversation that is neither hidden locally nor on the server; returns the media
    // references set free. With storedBeforeIds (the conversations stored when the roster was
    // asked for), only those may be deleted: one stored since then is newer than the roster.
    QCoro::Task<QStringList> syncConversationRoster(QSet<qint64> hiddenIds, QSet<qint64> serverIds,
                                                    QList<QVariantMap> rows,
                                                    std::optional<QSet<qint64>> storedBeforeIds = std::nullopt);
    QCoro::Task<QStringList> getOrphanedMediaRefs(QStringList refs);

private:
    QCoro::Task<> _update(QByteArray sql, qint64 conversationId, QVariantList values);

    LocalDatabase &_database;
};
