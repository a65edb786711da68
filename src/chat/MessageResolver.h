#pragma once

#include "chat/ChatContext.h"
#include "chat/DecryptedCopies.h"
#include "chat/RequestQueue.h"
#include "chat/ResolvedMessagePayload.h"
#include "db/LocalConversation.h"
#include "db/LocalHistoryPage.h"
#include "db/LocalStoredMessageInsert.h"
#include "e2e/ReceivedPmCopy.h"
#include "protocol/IncomingMessage.h"
#include "protocol/MessagingMessages.h"

#include <QCoroTask>

#include <memory>
#include <optional>

// Turns a message from the server (a push or an item of a history page) into the row to store:
// decrypts an end-to-end encrypted one with the sender device's session, records its media entry
// and builds the stored message with its reactions.
//
// Private conversations take only decrypted payloads: a message with a ciphertext that cannot be
// decrypted (or names no sender device) resolves to nothing, also when it carries plain text; and
// a private conversation with another person that was stored before the message arrived takes no
// message without a ciphertext, since the server could have written it. Both are logged on
// talvo.e2e with the message id and the way the copy came. Every other conversation takes the
// plain fields.
//
// A copy of a message deleted here resolves to nothing. An encrypted copy is read once. A
// message already stored keeps what was stored (its server fields, reactions included, are taken
// again): its copy is not decrypted again, since the ratchet spent its key on the first read, and
// the user's own message coming back without a copy for this device is the one this device sent.
// Copies of one message that come together (a push and a summary, say) share one decryption (see
// DecryptedCopies).
class MessageResolver : public std::enable_shared_from_this<MessageResolver>
{
public:
    MessageResolver(std::shared_ptr<ChatContext> context, std::shared_ptr<RequestQueue> queue);

    // The way a copy came, for the log.
    enum class Origin { push, history, summary };

    // What a message carries, wherever it came from.
    struct Source
    {
        qint64 messageId = 0;
        Origin origin = Origin::push;
        qint64 conversationId = 0;
        qint64 senderUin = 0;
        int contentType = 0;
        std::optional<QString> text;
        std::optional<QString> mediaRef;
        std::optional<qint64> replyTo;
        std::optional<QByteArray> ciphertext;
        std::optional<QString> senderDeviceId;
        std::optional<QByteArray> sessionHeader;
    };

    // `conversation` is the stored row as it was before the message arrived: none when the
    // conversation was not stored then. None when the message resolves to nothing.
    QCoro::Task<std::optional<LocalStoredMessageInsert>>
    resolveIncomingMessage(IncomingMessage message, std::optional<LocalConversation> conversation);
    // Encrypted pushed messages of one sender device, in arrival order, each resolved as
    // resolveIncomingMessage resolves it; the decryptions that need nothing of the server run in
    // one database job. One result per message, in their order.
    QCoro::Task<QList<std::optional<LocalStoredMessageInsert>>>
    resolveIncomingMessagesOfDevice(QList<IncomingMessage> messages);
    // A page of the conversation's history before `beforeSeq` (the newest page when none), or its
    // newest message for the summary (`origin`), as it is to be stored: its messages resolved in the
    // page's order, the stretch it speaks for (HistoryPageSpan::ofNothingMoreToFetch), its newest
    // seq, and the seqs of the copies that could not be read only because the connection broke
    // while they needed the server, so that the history stays open over them. `conversation` is the
    // stored row as it was when the page was asked for.
    QCoro::Task<LocalHistoryPage> resolveHistoryPage(qint64 conversationId, HistoryResult page,
                                                     std::optional<qint64> beforeSeq,
                                                     std::optional<LocalConversation> conversation, Origin origin);

    // A payload read, or none when the message resolves to nothing; `readLater` when none only
    // because the connection broke while its copy needed the server: a later read may succeed.
    struct PayloadRead
    {
        std::optional<ResolvedMessagePayload> payload;
        bool readLater = false;
    };

    // Decryption runs outside the queue, so that a burst of messages does not hold up the requests
    // behind it; when it needs the server after all (to publish this device's keys before a new
    // session), it runs again as one request of the queue. Callers keep each sender device's
    // messages in arrival order.
    QCoro::Task<PayloadRead> resolvePayload(Source source, std::optional<LocalConversation> conversation);
    // Records the media entry of a payload with a media reference; stored values stay where the
    // payload has none. A voice note without a name is "voice-note" with the extension of its type.
    QCoro::Task<> seedMediaMetadata(ResolvedMessagePayload payload);

private:
    // The row to store for a message, or none; `readLater` as for PayloadRead.
    struct Resolution
    {
        std::optional<LocalStoredMessageInsert> stored;
        bool readLater = false;
    };

    // Decrypted together from the front of `messages` (see E2eService::decryptPmMessagesOfDevice);
    // nothing when the job failed, so that each is decrypted alone.
    QCoro::Task<QList<PmDecryption>> _decryptTogether(const QList<IncomingMessage> &messages);
    QCoro::Task<std::optional<LocalStoredMessageInsert>> _fromDecryption(IncomingMessage message,
                                                                         PmDecryption decryption);
    // A claimed copy decrypted alone.
    QCoro::Task<std::optional<LocalStoredMessageInsert>> _resolveClaimed(IncomingMessage message,
                                                                         DecryptedCopies::Claim claim);
    template<typename Message>
    QCoro::Task<Resolution> _resolve(Message message, std::optional<LocalConversation> conversation, Origin origin);
    // The row to store for a payload just read, once its media's metadata is seeded.
    template<typename Message>
    QCoro::Task<std::optional<LocalStoredMessageInsert>> _withMetadata(Message message,
                                                                       std::optional<ResolvedMessagePayload> payload);
    // The stored row of the message, when it is stored in the message's conversation and the
    // message carries a copy or belongs to a conversation whose text is encrypted.
    QCoro::Task<std::optional<LocalMessage>> _storedCopy(Source source, std::optional<LocalConversation> conversation);
    // Whether an encrypted copy belongs to a message deleted here: a copy asked for before the
    // deletion, whose key was spent when the message was first read. Logged when it does.
    QCoro::Task<bool> _deletedHere(Source source);

    std::shared_ptr<ChatContext> _context;
    std::shared_ptr<RequestQueue> _queue;
    DecryptedCopies _decrypted;
};
