#pragma once

#include "chat/ArrivedMessageWriter.h"
#include "chat/ChatContext.h"
#include "chat/CoalescedSecurityRefresh.h"
#include "chat/HistoryPages.h"
#include "chat/ContactDirectory.h"
#include "chat/ConversationCleanup.h"
#include "chat/ConversationSecurity.h"
#include "chat/MessageResolver.h"
#include "chat/PushDispatcher.h"
#include "chat/RequestQueue.h"
#include "chat/ServerSync.h"
#include "db/LocalMessage.h"
#include "platform/Completer.h"
#include "protocol/IncomingMessage.h"
#include "protocol/MessagingMessages.h"

#include <QCoroTask>
#include <QHash>

#include <memory>
#include <optional>
#include <vector>

// Messages from the server become stored ones: pushed messages as they arrive, history pages when
// a screen asks for them. Also marks conversations read and hands out the stored messages.
//
// A pushed message is acknowledged to the server once it is stored, or once it resolved to nothing
// (it cannot be decrypted and has no plain content); when storing fails it is not acknowledged.
// Only a message that is new and not the user's own counts as unread and sounds. Each sender
// device's encrypted messages are decrypted in the order they arrived; decryption runs outside the
// request queue (see MessageResolver). A private conversation first met through the user's own
// message (sent from another device) is stored without a peer, and the roster sync started then
// brings the peer. Pushed messages are taken only by the profile's delivering process (see
// DeliveryDuty); the others leave them to it, unacknowledged.
class MessageIngest : public HistoryPages, public std::enable_shared_from_this<MessageIngest>
{
public:
    struct Parts
    {
        std::shared_ptr<RequestQueue> queue;
        std::shared_ptr<MessageResolver> resolver;
        std::shared_ptr<ConversationSecurity> security;
        std::shared_ptr<ConversationCleanup> cleanup;
        std::shared_ptr<ContactDirectory> contacts;
        std::shared_ptr<ServerSync> sync;
    };

    MessageIngest(std::shared_ptr<ChatContext> context, Parts parts);

    // Handles the "newMessage" feed from now on.
    void registerWith(PushDispatcher &dispatcher);
    QCoro::Task<> handleNewMessage(IncomingMessage message);

    // Stores what of the page resolves (its newest message heads the conversation unless a newer
    // one is stored), closes the recorded gaps it speaks for but over the copies it could not read
    // for now, removes the stored messages the page shows deleted on the server, and gives the page
    // as the server sent it. A page that comes after its conversation was deleted here stores
    // nothing. A refusal with code 12 first removes a group or channel.
    QCoro::Task<HistoryResult> fetchHistory(qint64 conversationId, std::optional<qint64> beforeSeq = std::nullopt) override;

    // Only a seq above the last one marked in this session counts: the server hears of it, the
    // unread count is cleared, and then the conversations are announced. Never fails.
    void markRead(qint64 conversationId, qint64 seq);

    // As the user sees them, with reaction summaries; oldest first.
    QCoro::Task<QList<LocalMessage>> getMessages(qint64 conversationId, int pageSize,
                                                 std::optional<qint64> beforeSeq = std::nullopt);
    QCoro::Task<std::optional<LocalMessage>> getMessageById(qint64 messageId);

private:
    // The encrypted messages of one sender device waiting for their turn, in arrival order.
    struct DeviceLane
    {
        struct Waiting
        {
            IncomingMessage message;
            Completer<std::optional<LocalStoredMessageInsert>> resolved;
        };
        std::vector<Waiting> waiting;
        bool running = false;
    };

    // Joins the sender device's lane at once, so that its messages keep the order they came in;
    // those that arrive while the lane resolves go together in its next round.
    QCoro::Task<std::optional<LocalStoredMessageInsert>> _resolveInLane(IncomingMessage message);
    static QCoro::Task<> _driveLane(std::shared_ptr<MessageIngest> self, QString device);
    // Each waiting message's conversation is stored before its message is resolved.
    QCoro::Task<> _ensureConversations(std::vector<DeviceLane::Waiting> &round);
    static QCoro::Task<> _handle(std::weak_ptr<MessageIngest> weak, IncomingMessage message);
    QCoro::Task<> _createConversation(IncomingMessage message);
    void _acknowledge(qint64 conversationId, qint64 seq);
    static QCoro::Task<> _clearUnread(std::shared_ptr<MessageIngest> self, qint64 conversationId, qint64 seq);
    static QCoro::Task<> _syncRosterLogged(std::shared_ptr<MessageIngest> self);
    bool _sounds(const IncomingMessage &message) const;

    std::shared_ptr<ChatContext> _context;
    Parts _parts;
    std::shared_ptr<ArrivedMessageWriter> _writer;
    std::shared_ptr<CoalescedSecurityRefresh> _securityRefresh;
    QHash<QString, DeviceLane> _lanes;
    QHash<qint64, qint64> _lastReadSeq;
};
