#pragma once

#include "server/Caller.h"
#include "server/state/StoredMessage.h"

#include <QDateTime>
#include <QHash>
#include <QList>

#include <map>
#include <optional>

namespace devserver {

// Every conversation's messages in the order of their per-conversation sequence numbers, with the
// read marks of its readers and the client message ids that each device has used.
class MessageLog
{
public:
    struct Page
    {
        QList<IncomingMessage> messages; // oldest first
        bool hasMore = false;
    };

    // The message an earlier send from this device with this client message id made, if any.
    StoredMessage *findByClientId(const Caller &sender, const QString &clientMessageId);
    // Stores a new message (its id, sequence number, sender and conversation are filled in) and
    // remembers its client message id for the sending device.
    StoredMessage &append(qint64 conversationId, const Caller &sender, IncomingMessage message,
                          const std::optional<QString> &clientMessageId);

    StoredMessage *find(qint64 conversationId, qint64 messageId);
    qint64 lastSeq(qint64 conversationId) const;

    // The page of the messages before `beforeSeq` (or the newest) that a device of `viewer` sees.
    Page page(qint64 conversationId, const Caller &viewer, std::optional<qint64> beforeSeq, int limit) const;

    // Each returns the ids it actually changed, in the order given.
    QList<qint64> deleteForEveryone(qint64 conversationId, const QList<qint64> &messageIds);
    QList<qint64> hideFor(qint64 conversationId, const QList<qint64> &messageIds, qint64 uin);
    // Hides everything the conversation holds so far from one account.
    void clearFor(qint64 conversationId, qint64 uin);
    // Deletes for everyone, in every conversation, what the account has sent (its account is
    // gone); gives the ids it deleted by conversation.
    std::map<qint64, QList<qint64>> deleteAllSentBy(qint64 senderUin);

    // Whether the reader's mark moved forward (never beyond the last message).
    bool markRead(qint64 conversationId, qint64 uin, qint64 seq);
    qint64 readMark(qint64 conversationId, qint64 uin) const;
    void markDelivered(qint64 conversationId, qint64 uin, qint64 seq);
    qint64 deliveredMark(qint64 conversationId, qint64 uin) const;

private:
    struct ConversationLog
    {
        qint64 lastSeq = 0;
        std::map<qint64, StoredMessage> bySeq;
        QHash<qint64, qint64> readMarks;
        QHash<qint64, qint64> deliveredMarks;
    };

    static QString _clientKey(const Caller &sender, const QString &clientMessageId);

    std::map<qint64, ConversationLog> _conversations;
    QHash<QString, std::pair<qint64, qint64>> _byClientId; // -> (conversation, message id)
    qint64 _nextMessageId = 1;
};

} // namespace devserver
