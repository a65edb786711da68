#pragma once

#include "protocol/MessagingMessages.h"
#include "server/Caller.h"
#include "server/RequestOutcome.h"

#include <QList>
#include <QString>

#include <optional>

namespace devserver {

class ServerStore;
struct ServerConversation;
struct StoredMessage;

// Sending and reading messages. Every message gets the next sequence number of its conversation;
// a send that repeats a client message id of the same device is answered with the first result
// (an end-to-end message only adds the copy for a device it has not reached yet). Only the sender
// edits a message; the sender, or an admin or owner of a group or channel, deletes it for everyone.
class MessagingRules
{
public:
    static constexpr int maxHistoryPage = 200;

    explicit MessagingRules(ServerStore &store) : _store(store) {}

    RequestOutcome sendMessage(const Caller &caller, qint64 conversationId, const SendMessageOptions &message);
    RequestOutcome fetchHistory(const Caller &caller, qint64 conversationId, std::optional<qint64> beforeSeq, int limit);
    RequestOutcome editMessage(const Caller &caller, qint64 conversationId, qint64 messageId, const QString &text);
    RequestOutcome updateReaction(const Caller &caller, qint64 conversationId, qint64 messageId, const QString &emoji,
                                  bool remove);
    // scope 0: for the caller only; 1: for everyone.
    RequestOutcome deleteMessages(const Caller &caller, qint64 conversationId, const QList<qint64> &messageIds, int scope);

    // One-way signals: nothing to reply, and nothing happens for a conversation the caller cannot read.
    RequestOutcome acknowledge(const Caller &caller, qint64 conversationId, qint64 seq);
    RequestOutcome markRead(const Caller &caller, qint64 conversationId, qint64 seq);
    RequestOutcome typing(const Caller &caller, qint64 conversationId, bool isTyping);

private:
    RequestOutcome _repeatedSend(const Caller &caller, const ServerConversation &conversation, StoredMessage &first,
                                 const SendMessageOptions &message);
    ServerPush _endToEndCopy(const Caller &caller, const ServerConversation &conversation, const StoredMessage &stored,
                             const QString &device) const;
    QList<TlvField> _sendReply(const StoredMessage &stored) const;
    StoredMessage &_message(qint64 conversationId, qint64 messageId);
    const ServerConversation *_readableOrNull(const Caller &caller, qint64 conversationId) const;

    ServerStore &_store;
};

} // namespace devserver
