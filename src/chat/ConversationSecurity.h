#pragma once

#include "chat/ChatContext.h"
#include "db/LocalConversation.h"
#include "e2e/FetchedSessionBundles.h"

#include <QCoroTask>

#include <memory>
#include <optional>

// The end-to-end side of private conversations: which conversations encrypt, the ratchet sessions
// an encrypted exchange needs, and the security state (available, safety number, key changed)
// stored with each conversation.
class ConversationSecurity : public std::enable_shared_from_this<ConversationSecurity>
{
public:
    explicit ConversationSecurity(std::shared_ptr<ChatContext> context);

    // A private conversation with another person: neither a group nor a task, not a bot, and a
    // peer other than the user, or no peer named (a deleted account's). Media sends and forwards
    // encrypt only here, and only such a conversation, once stored, takes no message without a
    // ciphertext.
    static bool isEncryptedPmConversation(const LocalConversation &conversation, const QString &ownUin);
    // The wider test of text delivery: not a group, a peer, not a bot (the saved-messages
    // conversation included, for the user's other devices), or a private one that names no peer.
    // The ratchet set-up uses it too, with the peer's devices only where one is named.
    static bool encryptsText(const LocalConversation &conversation);

    // Shared by the conversations of one sync: once the sessions with the user's own devices have
    // been made sure of, the further conversations list only their peer's devices.
    struct OwnDeviceSessions
    {
        bool ensured = false;
    };

    // Within a request of the queue: makes sure sessions exist with the user's own devices (unless
    // `ownDevices` says so already) and, for a peer other than the user, every device of the peer;
    // then refreshes the security state. Nothing for a conversation that does not encrypt text or
    // is not stored. The row, when the caller has just read it, spares reading it again within the
    // request's turn.
    QCoro::Task<> bootstrapPmRatchets(std::shared_ptr<TalvoProtocolClient> client, qint64 conversationId,
                                      std::optional<LocalConversation> row = std::nullopt,
                                      std::shared_ptr<OwnDeviceSessions> ownDevices = nullptr);

    // What bootstrapPmRatchets leaves for after the request's turn: opening the sessions of the
    // peer's fetched bundles, then storing the security state. Nothing for a conversation that
    // does not encrypt text or is not stored.
    struct PendingRatchets
    {
        qint64 conversationId = 0;
        std::optional<LocalConversation> conversation;
        std::optional<FetchedSessionBundles> peerBundles;
    };
    // bootstrapPmRatchets in two halves: only the first needs the request's turn. The user's own
    // devices are set up whole within it.
    QCoro::Task<PendingRatchets> fetchPmRatchets(std::shared_ptr<TalvoProtocolClient> client, qint64 conversationId,
                                                 std::optional<LocalConversation> row = std::nullopt,
                                                 std::shared_ptr<OwnDeviceSessions> ownDevices = nullptr);
    QCoro::Task<> finishPmRatchets(PendingRatchets pending);

    // Stores the conversation's security state, from its row (read when not given); a conversation
    // that does not encrypt stores none available.
    QCoro::Task<> refreshPmSecurityState(qint64 conversationId, std::optional<LocalConversation> row = std::nullopt);
    // The same, then announces the conversations.
    QCoro::Task<> refreshConversationSecurity(qint64 conversationId);

private:
    // The row when given, else the stored one.
    QCoro::Task<std::optional<LocalConversation>> _rowOrStored(qint64 conversationId,
                                                               std::optional<LocalConversation> row);

    std::shared_ptr<ChatContext> _context;
};
