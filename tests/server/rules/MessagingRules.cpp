/*
 * Stores, pages, edits, reacts to and deletes messages, and passes on delivery marks, read marks
 * and typing notices. Plain messages are pushed to the conversation's whole audience; an
 * end-to-end message is stored once with a ciphertext copy per device, and each copy is pushed to
 * its target device alone. A new or edited message is measured before the store takes it, so a
 * refusal for length leaves nothing behind. Requests that expect an answer are refused with an
 * error when the conversation is not readable, while marks and typing notices are dropped
 * silently.
 */
#include "server/rules/MessagingRules.h"

#include "platform/Clock.h"
#include "protocol/FrameType.h"
#include "protocol/ProtocolFrame.h"
#include "protocol/TlvValue.h"
#include "server/PushEncoder.h"
#include "server/ReplyEncoder.h"
#include "server/ServerRefusal.h"
#include "server/ServerStore.h"

namespace devserver {

namespace {

// Plain messages may use the content types from 0 up to and including this one.
constexpr int lastContentType = 4;

// Room a history page needs around its items: the conversation id, the has-more flag, the list's
// record header and one item's length.
constexpr qsizetype pageOverhead = (6 + 8) + (6 + 1) + 6 + 4;

// Whether a message, as its push carries it, also fits a frame in a history page of its own.
void requireFitsInFrames(const IncomingMessage &asPushed)
{
    // The overhead is 14 + 7 + 6 + 4 = 31 bytes, so the encoded push may take at most maxPayload -
    // 31. A stored message too big for a page of its own would stop fetchHistory at that point,
    // with no way to reach the older ones.
    if (PushEncoder::newMessage(asPushed).size() + pageOverhead > ProtocolFrame::maxPayload) {
        throw ServerRefusal::malformed(QStringLiteral("Message is too long."));
    }
}

// A pushed message tells a receiver that does not know the conversation yet what it is.
IncomingMessage pushed(const IncomingMessage &message, const ServerConversation &conversation)
{
    // Works on a copy, so the type and title added for receivers do not end up in the stored
    // message.
    IncomingMessage m = message;
    m.conversationType = conversation.type;
    if (conversation.type != ServerConversation::privateKind) {
        m.conversationTitle = conversation.title;
    }
    return m;
}

} // namespace

// Null stands for both an unknown and an unreadable conversation, so callers that send no error
// can treat the two alike.
const ServerConversation *MessagingRules::_readableOrNull(const Caller &caller, qint64 conversationId) const
{
    const ServerConversation *conversation = _store.conversations().find(conversationId);
    return conversation && _store.conversations().canRead(*conversation, caller.uin) ? conversation : nullptr;
}

// Deleted messages can still be in the log, marked as deleted, and count as not found here. The
// result refers to the stored message, so changes through it are lasting.
StoredMessage &MessagingRules::_message(qint64 conversationId, qint64 messageId)
{
    StoredMessage *stored = _store.messages().find(conversationId, messageId);
    if (!stored || stored->deleted) {
        throw ServerRefusal::messageNotFound();
    }
    return *stored;
}

// Used for first and repeated sends alike, so a client that retries gets the id, sequence number
// and time of the original message.
QList<TlvField> MessagingRules::_sendReply(const StoredMessage &stored) const
{
    const IncomingMessage &m = stored.message;
    return {{2, ReplyEncoder::id(m.messageId)}, {3, ReplyEncoder::id(m.seq)}, {4, TlvValue::time(m.createdAt)},
            {5, ReplyEncoder::id(m.conversationId)}};
}

ServerPush MessagingRules::_endToEndCopy(const Caller &caller, const ServerConversation &conversation,
                                         const StoredMessage &stored, const QString &device) const
{
    // Only a device of the peer or of the sender itself can receive a copy.
    QList<qint64> accounts{caller.uin};
    // The peer may be absent or the caller itself; either way the caller's account is listed just
    // once.
    if (const auto peer = conversation.peerOf(caller.uin); peer && *peer != caller.uin) {
        accounts.append(*peer);
    }
    return ServerPush::toDevice(FrameType::newMessage, PushEncoder::newMessage(pushed(stored.viewFor(device), conversation)),
                                accounts, device);
}

RequestOutcome MessagingRules::sendMessage(const Caller &caller, qint64 conversationId, const SendMessageOptions &message)
{
    ConversationStore &conversations = _store.conversations();
    ServerConversation &conversation = conversations.requireReadable(conversationId, caller.uin);
    if (!conversations.canPost(conversation, caller.uin)) {
        throw ServerRefusal::postingRestricted();
    }
    // A client that lost the reply may send again with the same id without creating a second
    // message. This comes before the content checks, so a repeat is not validated again; an empty
    // id counts as none.
    if (message.clientMessageId && !message.clientMessageId->isEmpty()) {
        if (StoredMessage *first = _store.messages().findByClientId(caller, *message.clientMessageId)) {
            return _repeatedSend(caller, conversation, *first, message);
        }
    }

    // The presence of ciphertext alone decides which of the two forms the message takes.
    const bool endToEnd = message.ciphertext.has_value();
    if (endToEnd) {
        if (conversation.type != ServerConversation::privateKind) {
            throw ServerRefusal::malformed(QStringLiteral("End-to-end messages go to private conversations only."));
        }
        if (message.ciphertext->isEmpty() || !message.targetDeviceId || !message.x3dhHeader) {
            throw ServerRefusal::malformed(QStringLiteral("An end-to-end message needs its ciphertext, target device and header."));
        }
    } else {
        if (message.contentType < 0 || message.contentType > lastContentType) {
            throw ServerRefusal::malformed(QStringLiteral("Unknown content type %1.").arg(message.contentType));
        }
        // Either text or media is enough; a missing value counts as an empty one.
        if (message.text.value_or(QString()).isEmpty() && message.mediaRef.value_or(QString()).isEmpty()) {
            throw ServerRefusal::malformed(QStringLiteral("Message is empty."));
        }
    }
    if (message.replyTo) {
        // Called for its check alone: the message replied to must be in this same conversation and
        // not deleted.
        _message(conversationId, *message.replyTo);
    }

    IncomingMessage m;
    m.createdAt = Clock::instance().now();
    // For an end-to-end message the type is fixed at 0 and text sent along with it is not stored;
    // its content exists only in the per-device copies.
    m.contentType = endToEnd ? 0 : message.contentType;
    if (!endToEnd) {
        m.text = message.text;
    }
    m.mediaRef = message.mediaRef;
    m.replyTo = message.replyTo;
    m.forwardFromMessageId = message.forwardFromMessageId;
    m.forwardAuthorUin = message.forwardAuthorUin;
    m.forwardSourceConversationId = message.forwardSourceConversationId;
    m.forwardSourceConversationType = message.forwardSourceConversationType;
    m.forwardSourceConversationTitle = message.forwardSourceConversationTitle;
    IncomingMessage asPushed = pushed(m, conversation);
    // Nothing is stored yet that could supply the device's view, so the ciphertext and header are
    // put in by hand to measure the push at its full size.
    if (endToEnd) {
        asPushed.ciphertext = message.ciphertext;
        asPushed.x3dhHeader = message.x3dhHeader;
        asPushed.senderDeviceId = caller.deviceId;
    }
    requireFitsInFrames(asPushed);
    StoredMessage &stored = _store.messages().append(conversationId, caller, m, message.clientMessageId);
    // Whoever deleted the conversation sees it again with its new message.
    conversation.hiddenFor.clear();

    QList<ServerPush> pushes;
    if (endToEnd) {
        // The first copy, keyed by its target device. Copies for further devices arrive as
        // repeated sends with the same client message id.
        stored.copies.insert(*message.targetDeviceId, {*message.ciphertext, *message.x3dhHeader});
        pushes.append(_endToEndCopy(caller, conversation, stored, *message.targetDeviceId));
    } else {
        pushes.append(ServerPush::toAccounts(FrameType::newMessage, PushEncoder::newMessage(pushed(stored.message, conversation)),
                                             conversations.audience(conversation), caller.deviceId));
    }
    return RequestOutcome::replied(_sendReply(stored), pushes);
}

RequestOutcome MessagingRules::_repeatedSend(const Caller &caller, const ServerConversation &conversation,
                                             StoredMessage &first, const SendMessageOptions &message)
{
    // The reply names the first message, which would be misleading if that one lies in a different
    // conversation.
    if (first.message.conversationId != conversation.id) {
        throw ServerRefusal::conflict(QStringLiteral("Client message id already used in another conversation."));
    }
    // Say a message goes to a phone and a tablet: the first send stores the phone's copy, the
    // second adds the tablet's and pushes it, and a third for the tablet changes nothing. All
    // three replies carry the same id and sequence number.
    QList<ServerPush> pushes;
    // The same message encrypted for one more device: the copy joins the message it belongs to.
    if (first.isEndToEnd() && message.ciphertext && message.targetDeviceId && message.x3dhHeader
        && !first.copies.contains(*message.targetDeviceId) && !first.deleted) {
        first.copies.insert(*message.targetDeviceId, {*message.ciphertext, *message.x3dhHeader});
        pushes.append(_endToEndCopy(caller, conversation, first, *message.targetDeviceId));
    }
    return RequestOutcome::replied(_sendReply(first), pushes);
}

RequestOutcome MessagingRules::fetchHistory(const Caller &caller, qint64 conversationId, std::optional<qint64> beforeSeq,
                                            int limit)
{
    _store.conversations().requireReadable(conversationId, caller.uin);
    // The client's limit is capped at maxHistoryPage; the frame size may shorten the page further
    // below.
    const MessageLog::Page page = _store.messages().page(conversationId, caller, beforeSeq, std::min(limit, maxHistoryPage));
    // The newest messages of the page that fit one frame; the rest count as older ones still to fetch.
    QList<QByteArray> items;
    // Starts at 31 - 4 = 27 bytes, the fixed parts alone, because the loop adds 4 bytes of length
    // for each item. One item of 100 bytes brings the size to 131, a second to 235.
    qsizetype size = pageOverhead - 4;
    bool hasMore = page.hasMore;
    // Walks backwards from the newest message, so the oldest are the ones left out when space runs
    // short; prepending restores the original order.
    for (auto it = page.messages.crbegin(); it != page.messages.crend(); ++it) {
        QByteArray item = ReplyEncoder::historyItem(*it);
        if (size + 4 + item.size() > ProtocolFrame::maxPayload) {
            // If only the newest 30 of 50 messages fit, the reply holds those 30 and says there
            // are more, even when the log itself had none beyond the 50.
            hasMore = true;
            break;
        }
        size += 4 + item.size();
        items.prepend(std::move(item));
    }
    return RequestOutcome::replied({{2, ReplyEncoder::id(conversationId)}, {4, TlvValue::flag(hasMore)},
                                    {3, TlvValue::encodeEmbeddedList(items)}});
}

RequestOutcome MessagingRules::editMessage(const Caller &caller, qint64 conversationId, qint64 messageId, const QString &text)
{
    const ServerConversation &conversation = _store.conversations().requireReadable(conversationId, caller.uin);
    StoredMessage &stored = _message(conversationId, messageId);
    // Only the sender may edit, and only while the message is still visible to them.
    if (stored.message.senderUin != caller.uin || !stored.isVisibleTo(caller.uin)) {
        throw ServerRefusal::permissionDenied();
    }
    // The text may be emptied only when media remains to be shown.
    if (text.isEmpty() && stored.message.mediaRef.value_or(QString()).isEmpty()) {
        throw ServerRefusal::malformed(QStringLiteral("Message is empty."));
    }
    // The edit is made on a copy, so a refusal for length below leaves the stored text, version
    // and time as they were.
    StoredMessage edited = stored;
    edited.message.text = text;
    edited.message.editVersion += 1;
    edited.message.editedAt = Clock::instance().now();
    // Without copies there is one view to measure. With copies each device has its own view, and
    // all of them must fit or the edit is refused.
    const QStringList readers = edited.copies.isEmpty() ? QStringList{QString()} : QStringList(edited.copies.keys());
    for (const QString &device : readers) {
        requireFitsInFrames(pushed(edited.viewFor(device), conversation));
    }
    stored = std::move(edited);
    // Refers to the stored message, because `edited` has been moved from and must not be read
    // again.
    const IncomingMessage &m = stored.message;
    const EditMessageEvent event{conversationId, messageId, text, m.editVersion, *m.editedAt, {}, {}, {}, {}, {}};
    return RequestOutcome::replied({{3, TlvValue::uint32(m.editVersion)}, {4, TlvValue::time(*m.editedAt)}},
                                   {ServerPush::toAccounts(FrameType::edit, PushEncoder::edit(event, caller.uin),
                                                           _store.conversations().audience(conversation), caller.deviceId)});
}

RequestOutcome MessagingRules::updateReaction(const Caller &caller, qint64 conversationId, qint64 messageId,
                                              const QString &emoji, bool remove)
{
    const ServerConversation &conversation = _store.conversations().requireReadable(conversationId, caller.uin);
    StoredMessage &stored = _message(conversationId, messageId);
    // A message hidden from the caller is reported as not found, the same as one that does not
    // exist.
    if (!stored.isVisibleTo(caller.uin)) {
        throw ServerRefusal::messageNotFound();
    }
    const QString reaction = emoji.trimmed();
    if (reaction.isEmpty()) {
        throw ServerRefusal::malformed(QStringLiteral("Reaction is empty."));
    }
    QList<MessageReactionEntry> &reactions = stored.message.reactions;
    // An entry pairs the user with the trimmed emoji, so one user may leave several different
    // reactions on a message, but each of them once.
    const MessageReactionEntry entry{caller.uin, reaction};
    const bool present = reactions.contains(entry);
    // True in the two cases without effect: adding a reaction that is there (false == false) and
    // removing one that is not (true == true). Both succeed without a push.
    if (remove == !present) {
        return RequestOutcome::replied({}); // nothing to change
    }
    if (remove) {
        reactions.removeAll(entry);
    } else {
        reactions.append(entry);
    }
    const ReactionEvent event{conversationId, messageId, caller.uin, reaction, remove, Clock::instance().now()};
    return RequestOutcome::replied({}, {ServerPush::toAccounts(FrameType::reaction, PushEncoder::reaction(event),
                                                               _store.conversations().audience(conversation), caller.deviceId)});
}

RequestOutcome MessagingRules::deleteMessages(const Caller &caller, qint64 conversationId, const QList<qint64> &messageIds,
                                              int scope)
{
    const ServerConversation &conversation = _store.conversations().requireReadable(conversationId, caller.uin);
    if (scope != 0 && scope != 1) {
        throw ServerRefusal::malformed(QStringLiteral("Unknown deletion scope %1.").arg(scope));
    }
    MessageLog &log = _store.messages();
    QList<qint64> changed;
    // Hiding messages concerns the caller's own devices alone; deleting for everyone widens this
    // to the conversation's audience below.
    QList<qint64> audience{caller.uin};
    if (scope == 1) {
        const bool moderator = _store.conversations().isModerator(conversation, caller.uin);
        // The first pass only checks, so one message the caller may not delete refuses the request
        // before anything is gone. Ids that are unknown or not visible to the caller cause no
        // refusal.
        for (const qint64 id : messageIds) {
            const StoredMessage *stored = log.find(conversationId, id);
            if (stored && stored->isVisibleTo(caller.uin) && stored->message.senderUin != caller.uin && !moderator) {
                throw ServerRefusal::permissionDenied(); // all or nothing
            }
        }
        // The second pass silently leaves out those unknown or invisible ids: of three ids with
        // one unknown, two go on to be deleted.
        QList<qint64> visible;
        for (const qint64 id : messageIds) {
            const StoredMessage *stored = log.find(conversationId, id);
            if (stored && stored->isVisibleTo(caller.uin)) {
                visible.append(id);
            }
        }
        changed = log.deleteForEveryone(conversationId, visible);
        audience = _store.conversations().audience(conversation);
    } else {
        changed = log.hideFor(conversationId, messageIds, caller.uin);
    }
    QList<ServerPush> pushes;
    // The reply and push go by what the log reports as changed, not by what was asked for; with no
    // change the reply says 0 and no push is sent.
    if (!changed.isEmpty()) {
        const DeleteMessagesEvent event{conversationId, changed};
        pushes.append(ServerPush::toAccounts(FrameType::deleteMessages,
                                             PushEncoder::deleteMessages(event, caller.uin, Clock::instance().now(), scope),
                                             audience, caller.deviceId));
    }
    return RequestOutcome::replied({{3, TlvValue::uint32(quint64(changed.size()))}}, pushes);
}

// Records the delivery and tells nobody: there is neither a reply nor a push, and an unreadable
// conversation is ignored.
RequestOutcome MessagingRules::acknowledge(const Caller &caller, qint64 conversationId, qint64 seq)
{
    if (_readableOrNull(caller, conversationId)) {
        _store.messages().markDelivered(conversationId, caller.uin, seq);
    }
    return RequestOutcome::silent();
}

RequestOutcome MessagingRules::markRead(const Caller &caller, qint64 conversationId, qint64 seq)
{
    const ServerConversation *conversation = _readableOrNull(caller, conversationId);
    // The order matters: the mark is touched only once the conversation is known to be readable.
    // When markRead returns false, no receipt goes out.
    if (!conversation || !_store.messages().markRead(conversationId, caller.uin, seq)) {
        return RequestOutcome::silent();
    }
    // The receipt carries the mark as the store now holds it rather than the number the client
    // sent.
    const ReadReceiptEvent event{conversationId, _store.messages().readMark(conversationId, caller.uin), caller.uin};
    return RequestOutcome::silent({ServerPush::toAccounts(FrameType::readReceipt, PushEncoder::readReceipt(event),
                                                          _store.conversations().audience(*conversation), caller.deviceId)});
}

RequestOutcome MessagingRules::typing(const Caller &caller, qint64 conversationId, bool isTyping)
{
    const ServerConversation *conversation = _readableOrNull(caller, conversationId);
    if (!conversation) {
        return RequestOutcome::silent();
    }
    QList<qint64> others = _store.conversations().audience(*conversation);
    // Takes out the caller's whole account, not just the acting device, so the caller's other
    // devices do not show their own user typing. No device needs to be excluded in the push after
    // that.
    others.removeAll(caller.uin);
    const TypingEvent event{conversationId, caller.uin, isTyping};
    return RequestOutcome::silent({ServerPush::toAccounts(FrameType::typing, PushEncoder::typing(event), others)});
}

} // namespace devserver
