#pragma once

#include "chat/ChatContext.h"
#include "chat/ConversationCleanup.h"
#include "chat/RequestQueue.h"
#include "db/LocalConversation.h"
#include "platform/KeyedAsyncMutex.h"

#include <QCoroTask>

#include <memory>

// What the user does to messages already sent: edit, delete, react, pin, and the typing marks of
// the composer. Edits, deletions and reactions are one request of the queue each, applied to the
// store once the server acknowledged them and then announced; on failure nothing changes locally.
// Pins stay on this device. Typing marks are queued and never waited for.
//
// None of these is end-to-end encrypted, and the wire has no encrypted form of an edit: editing is
// not available where text is encrypted (a private conversation with a person, saved messages).
class MessageActions : public std::enable_shared_from_this<MessageActions>
{
public:
    static constexpr int deleteForMe = 0;
    static constexpr int deleteForEveryone = 1;

    MessageActions(std::shared_ptr<ChatContext> context, std::shared_ptr<RequestQueue> queue,
                   std::shared_ptr<ConversationCleanup> cleanup);

    static bool isMessageEditingAvailable(const LocalConversation &conversation);

    // The text is trimmed. Fails with the state error "Editing is not available in end-to-end
    // encrypted conversations." before any request where editing is not available.
    QCoro::Task<> editMessage(qint64 conversationId, qint64 messageId, QString text);
    // Either scope removes the messages locally, with their reactions and the media no other
    // message uses.
    QCoro::Task<> deleteMessages(qint64 conversationId, QList<qint64> messageIds, int scope);
    // Adds the user's reaction, or takes it back when the user has it. Toggles of one emoji on one
    // message run one after another, each reading the state when its turn comes.
    QCoro::Task<> toggleReaction(qint64 conversationId, QString emoji, qint64 messageId);

    QCoro::Task<> pinMessage(qint64 conversationId, qint64 messageId);
    QCoro::Task<> unpinMessage(qint64 conversationId, qint64 messageId);
    bool isMessagePinned(qint64 conversationId, qint64 messageId) const;
    // Newest pin first.
    QList<qint64> pinnedMessageIdsForConversation(qint64 conversationId) const;

    // Return at once, also without a connection; failures are dropped.
    void sendTypingStart(qint64 conversationId);
    void sendTypingStop(qint64 conversationId);

private:
    std::shared_ptr<ChatContext> _context;
    std::shared_ptr<RequestQueue> _queue;
    std::shared_ptr<ConversationCleanup> _cleanup;
    KeyedAsyncMutex _reactionTurns;
};
