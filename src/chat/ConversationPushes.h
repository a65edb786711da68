#pragma once

#include "chat/AvatarPriming.h"
#include "chat/ChatContext.h"
#include "chat/ConversationCleanup.h"
#include "chat/GroupVoiceRegistry.h"
#include "chat/PushDispatcher.h"
#include "chat/RequestQueue.h"
#include "chat/TaskDirectory.h"
#include "chat/TypingMarks.h"

#include <QCoroTask>

#include <memory>

// Applies the server's pushes about conversations, messages, contacts and tasks (all but new
// messages, calls and group voice rooms) to the store and announces what changed. Each handler
// runs as its own step (see PushDispatcher); a failing store call ends that handler before its
// announcements.
//
// Edits are never end-to-end encrypted, so an edit pushed for a conversation whose text is
// encrypted (a private conversation with a person, or saved messages) is not applied: the server
// could have written it. It is logged on talvo.e2e.
class ConversationPushes : public std::enable_shared_from_this<ConversationPushes>
{
public:
    struct Parts
    {
        std::shared_ptr<RequestQueue> queue;
        std::shared_ptr<ConversationCleanup> cleanup;
        std::shared_ptr<TaskDirectory> tasks;
        std::shared_ptr<TypingMarks> typing;
        std::shared_ptr<AvatarPriming> avatars;
        std::shared_ptr<GroupVoiceRegistry> rooms;
    };

    // State push kinds.
    static constexpr int memberAdded = 10;
    static constexpr int memberRemoved = 11;
    static constexpr int roleChanged = 12;
    static constexpr int titleChanged = 13;
    static constexpr int sendingChanged = 14;
    static constexpr int avatarChanged = 15;

    ConversationPushes(std::shared_ptr<ChatContext> context, Parts parts);

    // Handles the read receipt, typing, presence, profile, edit, reaction, delete, state, prekey-low
    // and task feeds from now on.
    void registerWith(PushDispatcher &dispatcher);

    QCoro::Task<> handleReadReceipt(ReadReceiptEvent event);
    QCoro::Task<> handleTyping(TypingEvent event);
    QCoro::Task<> handlePresence(PresenceEvent event);
    QCoro::Task<> handleProfile(ProfileNotifyEvent event);
    QCoro::Task<> handleEdit(EditMessageEvent event);
    QCoro::Task<> handleReaction(ReactionEvent event);
    QCoro::Task<> handleDelete(DeleteMessagesEvent event);
    QCoro::Task<> handleState(StateEvent event);
    // Uploads a new batch of this device's one-time prekeys through the queue; every failure is
    // swallowed.
    QCoro::Task<> handlePrekeyLow(PrekeyLowEvent event);
    QCoro::Task<> handleTask(TaskConversationInfo task);

private:
    template<typename Event>
    using Handler = QCoro::Task<> (ConversationPushes::*)(Event);
    template<typename Event>
    PushHandler<Event> _bind(Handler<Event> handler);
    template<typename Event>
    static QCoro::Task<> _call(std::weak_ptr<ConversationPushes> weak, Handler<Event> handler, Event event);

    QCoro::Task<> _applyState(StateEvent event);
    QCoro::Task<> _leave(qint64 conversationId);
    bool _isUser(qint64 uin) const;

    std::shared_ptr<ChatContext> _context;
    Parts _parts;
};
