/*
 * Brings messages into the local store by two routes, pushed singly or fetched as pages of
 * history. A pushed message with ciphertext and a sender device goes through a lane for that
 * device, which resolves what has gathered in rounds; others are resolved directly. What was
 * resolved is stored, then acknowledged, then announced, so a failed write leaves a message
 * unacknowledged. A history page comes through the request queue, is compared with the store and
 * is written together with the range it covers. Read marks go the other way, to the server and the
 * local unread count.
 */
#include "chat/MessageIngest.h"

#include "media/SoundService.h"
#include "platform/AsyncTask.h"

#include <QSet>
#include "protocol/MessagingRequests.h"
#include "settings/ConversationNotificationSettingsStore.h"

namespace {

using ClientPtr = RequestQueue::ClientPtr;

// A page of a conversation's history, with the conversation's stored row as it was when the page
// was asked for.
struct AskedPage
{
    std::optional<LocalConversation> conversation;
    HistoryResult page;
};

// Runs as a single action of the queue, so the stored row, the ratchet setup and the request
// belong to one turn and use the same client.
QCoro::Task<AskedPage> historyPage(std::shared_ptr<ChatContext> context, std::shared_ptr<ConversationSecurity> security,
                                   qint64 conversationId, std::optional<qint64> beforeSeq, ClientPtr client)
{
    AskedPage asked;
    // Read inside the action and not when it is queued, so time spent waiting in the queue does
    // not make the row stale.
    asked.conversation = co_await context->store().getConversation(conversationId);
    context->ensureActive();
    // Comes before the fetch, so the ratchet setup is done by the time the page is resolved.
    co_await security->bootstrapPmRatchets(client, conversationId, asked.conversation);
    asked.page = co_await MessagingRequests::fetchHistory(*client, conversationId, beforeSeq);
    co_return asked;
}

} // namespace

// The context is copied for the member and moved only into the writer. The refresh reads the
// member _parts, as the parameter has been moved from; members are initialized in the order of
// their declaration, so _parts has to be declared ahead of _securityRefresh.
MessageIngest::MessageIngest(std::shared_ptr<ChatContext> context, Parts parts)
    : _context(context), _parts(std::move(parts)), _writer(std::make_shared<ArrivedMessageWriter>(std::move(context))),
      _securityRefresh(std::make_shared<CoalescedSecurityRefresh>(_parts.security))
{}

void MessageIngest::registerWith(PushDispatcher &dispatcher)
{
    // The dispatcher gets a weak pointer, so its handler does not keep this object alive. The
    // object must already be owned by a shared_ptr here; otherwise the pointer is empty and the
    // handler drops what it is given.
    std::weak_ptr<MessageIngest> weak = weak_from_this();
    dispatcher.handlers().newMessage = [weak](IncomingMessage message) { return _handle(weak, std::move(message)); };
}

// A coroutine with parameters of its own, since these are kept in its frame; the captures of a
// lambda that was itself a coroutine would vanish with the lambda.
QCoro::Task<> MessageIngest::_handle(std::weak_ptr<MessageIngest> weak, IncomingMessage message)
{
    // The strong pointer spans the wait. If the object is gone, the message is dropped without an
    // acknowledgement.
    if (const auto self = weak.lock()) {
        co_await self->handleNewMessage(std::move(message));
    }
}

QCoro::Task<> MessageIngest::handleNewMessage(IncomingMessage message)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    if (!co_await context.delivery().holds()) {
        // The profile's delivering process stores and acknowledges it; decrypting it here too would
        // advance the sender's session a second time.
        co_return;
    }
    context.ensureActive();
    const qint64 conversationId = message.conversationId;
    std::optional<LocalStoredMessageInsert> resolved;
    // Decrypting advances the session with the sending device, so these messages go in order
    // through that device's lane. Without both fields there is no such session to protect.
    if (message.ciphertext && message.senderDeviceId) {
        resolved = co_await _resolveInLane(message);
        context.ensureActive();
    } else {
        const std::optional<LocalConversation> before = co_await context.store().getConversation(conversationId);
        context.ensureActive();
        if (!before) {
            co_await _createConversation(message);
            context.ensureActive();
        }
        // Receives the conversation as it was before the message, so it sees nullopt when the row
        // was created just above.
        resolved = co_await _parts.resolver->resolveIncomingMessage(message, before);
    }
    if (!resolved) {
        // A message that resolves to nothing is still acknowledged, but neither stored nor
        // announced.
        _acknowledge(conversationId, message.seq);
        co_return;
    }
    // The result decides about the sound only; acknowledgement and announcement follow either way.
    const bool isNew = co_await _writer->store(*resolved);
    context.ensureActive();
    // Must stay behind the write: if storing throws, this line is not reached.
    _acknowledge(conversationId, message.seq);
    co_await _securityRefresh->refresh(conversationId);
    context.ensureActive();
    if (isNew && _sounds(message)) {
        co_await SoundService::instance().playMessage();
        context.ensureActive();
    }
    context.announceMessages(conversationId);
    context.announceConversations();
}

// Puts the message into its device's lane and waits for that message's own result. The first
// message in an idle lane starts the driver, and later ones only join the list.
QCoro::Task<std::optional<LocalStoredMessageInsert>> MessageIngest::_resolveInLane(IncomingMessage message)
{
    const auto self = shared_from_this();
    // Copied out first, because the message is moved into the lane below.
    const QString device = *message.senderDeviceId;
    Completer<std::optional<LocalStoredMessageInsert>> resolved;
    DeviceLane &lane = _lanes[device];
    // The lane holds a copy of the completer, and completing that copy ends the wait at the end of
    // this method.
    lane.waiting.push_back({std::move(message), resolved});
    if (!lane.running) {
        // Set before the driver starts, as a task runs at once up to its first wait. The lane
        // reference must not be used after the start, because the driver erases the entry when it
        // finishes.
        lane.running = true;
        startDetached(_driveLane(self, device), QStringLiteral("newMessage"));
    }
    co_return co_await resolved;
}

// Works in rounds: message A starts a round of one, B and C arrive while it is being resolved, and
// together they form the next round. One driver per device keeps two rounds of the same device
// from overlapping.
QCoro::Task<> MessageIngest::_driveLane(std::shared_ptr<MessageIngest> self, QString device)
{
    for (;;) {
        // Looked up afresh in each pass, since lanes of other devices may be added or erased
        // during the waits and an old iterator might no longer hold.
        const auto lane = self->_lanes.find(device);
        if (lane->waiting.empty()) {
            // There is no wait between the test and the erase, so no message can slip into a lane
            // that is about to vanish. The next one creates a new lane and a new driver.
            self->_lanes.erase(lane);
            co_return;
        }
        // Leaves an empty list behind, so arrivals during this round collect for the next.
        std::vector<DeviceLane::Waiting> round = std::exchange(lane->waiting, {});
        try {
            // May shorten the round, so the list of messages is built from it only afterwards and
            // the indexes below match.
            co_await self->_ensureConversations(round);
            QList<IncomingMessage> messages;
            for (const DeviceLane::Waiting &waiting : round) {
                messages.append(waiting.message);
            }
            const QList<std::optional<LocalStoredMessageInsert>> resolved =
                co_await self->_parts.resolver->resolveIncomingMessagesOfDevice(std::move(messages));
            for (size_t i = 0; i < round.size(); ++i) {
                // Results are matched by position. Should the list be shorter than the round,
                // value() gives an empty optional, which the waiting side treats as nothing to
                // store.
                round[i].resolved.complete(resolved.value(qsizetype(i)));
            }
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            // The failure goes to this round only; the loop carries on with whatever has gathered
            // since.
            for (DeviceLane::Waiting &waiting : round) {
                waiting.resolved.completeError(failure);
            }
        }
    }
}

// Reduces the round to the messages whose conversation is in the store. If the second of three
// fails, its waiter gets the error and the round continues with the first and third in their
// order.
QCoro::Task<> MessageIngest::_ensureConversations(std::vector<DeviceLane::Waiting> &round)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    // Spares a second lookup for several messages of one conversation. An id is added only after
    // success, so a failed creation is not taken for done.
    QSet<qint64> stored;
    std::vector<DeviceLane::Waiting> ready;
    for (DeviceLane::Waiting &waiting : round) {
        const qint64 conversationId = waiting.message.conversationId;
        std::exception_ptr failure;
        try {
            if (!stored.contains(conversationId)) {
                const std::optional<LocalConversation> before = co_await context.store().getConversation(conversationId);
                context.ensureActive();
                if (!before) {
                    co_await _createConversation(waiting.message);
                    context.ensureActive();
                }
                stored.insert(conversationId);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // A disposed context would fail the rest as well, so the whole round is given up and
            // the driver passes the failure on.
            if (context.isDisposed()) {
                std::rethrow_exception(failure);
            }
            // Only this message fails; the next one of the conversation tries again.
            waiting.resolved.completeError(failure);
            continue;
        }
        // Copied and not moved: if a later message makes this method throw, the driver still needs
        // the untouched round to reach those waiting.
        ready.push_back(waiting);
    }
    round = std::move(ready);
}

// Makes a row from what the message itself tells, so that the message has a conversation to belong
// to.
QCoro::Task<> MessageIngest::_createConversation(IncomingMessage message)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const qint64 conversationId = message.conversationId;
    // A message that names no type counts as private.
    const int type = message.conversationType.value_or(LocalConversation::typePrivate);
    if (type == LocalConversation::typeGroup || type == LocalConversation::typeChannel) {
        ConversationUpsert options;
        if (type == LocalConversation::typeGroup) {
            options.groupRole = 0;
        } else {
            options.channelRole = 0;
        }
        co_await context.store().upsertConversation(conversationId, message.conversationTitle, type, options);
        co_return;
    }
    if (type != LocalConversation::typePrivate) {
        co_return; // a task conversation comes with the task sync
    }
    const QString sender = QString::number(message.senderUin);
    if (sender == context.session().uin) {
        // Sent from another device of the user: the message does not name the other party, whom
        // the server's roster knows.
        const ConversationUpsert withoutPeer;
        co_await context.store().upsertConversation(conversationId, std::nullopt, LocalConversation::typePrivate,
                                                    withoutPeer);
        context.ensureActive();
        // Detached, so the message is stored without waiting for the roster.
        startDetached(_syncRosterLogged(self), QStringLiteral("syncConversationRoster"));
        co_return;
    }
    const std::optional<LocalContact> contact = co_await context.store().getContact(sender);
    context.ensureActive();
    ConversationUpsert options;
    options.peerUin = sender;
    // An unknown contact counts as no bot and leaves the title empty.
    options.isBot = contact && contact->isBot();
    const std::optional<QString> title = contact ? std::optional<QString>(contact->displayName()) : std::nullopt;
    co_await context.store().upsertConversation(conversationId, title, LocalConversation::typePrivate, options);
    context.ensureActive();
    // Number 0 gets its conversation like any other sender but is not looked up as a contact.
    if (message.senderUin != 0) {
        _parts.contacts->startEnsuringContact(sender);
    }
}

// Queued as an event and not waited for, so a caller cannot learn from here whether it was sent.
void MessageIngest::_acknowledge(qint64 conversationId, qint64 seq)
{
    _parts.queue->sendEvent(
        [conversationId, seq](TalvoProtocolClient &client) { MessagingRequests::sendMessageAck(client, conversationId, seq); });
}

// The user's own messages stay silent whatever the settings; for others, muting overrides an
// enabled sound.
bool MessageIngest::_sounds(const IncomingMessage &message) const
{
    if (QString::number(message.senderUin) == _context->session().uin) {
        return false;
    }
    const ConversationNotificationSettingsStore &settings = ConversationNotificationSettingsStore::instance();
    return !settings.isMuted(message.conversationId) && settings.isSoundEnabled(message.conversationId);
}

// Runs detached, with no caller to receive an exception, so failures end in the log, or in silence
// once the context is disposed. The pointer parameter keeps the object alive meanwhile.
QCoro::Task<> MessageIngest::_syncRosterLogged(std::shared_ptr<MessageIngest> self)
{
    try {
        co_await self->_parts.sync->syncConversationRoster();
    } catch (...) {
        if (!self->_context->isDisposed()) {
            qCWarning(logChat).noquote() << logLine(
                QStringLiteral("syncConversationRoster failed"),
                {self->_context->uinField(), {QStringLiteral("error"), describeException(std::current_exception())}});
        }
    }
}

// Asks for a page, drops what the store holds but the page shows to be gone, and then stores the
// page. The result is the server's page as received, not the resolved messages.
QCoro::Task<HistoryResult> MessageIngest::fetchHistory(qint64 conversationId, std::optional<qint64> beforeSeq)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const std::shared_ptr<ChatContext> shared = _context;
    const std::shared_ptr<ConversationSecurity> security = _parts.security;
    const RequestQueue::Action<AskedPage> fetch = [shared, security, conversationId, beforeSeq](ClientPtr client) {
        return historyPage(shared, security, conversationId, beforeSeq, std::move(client));
    };
    // Read before the page is asked for: what is stored after it may be newer than the page.
    const std::optional<qint64> newestStored = co_await context.store().getNewestMessageSeq(conversationId);
    context.ensureActive();
    AskedPage asked;
    // Carries the refusal out of the handler, where co_await is not allowed. Exceptions of other
    // types pass straight to the caller.
    std::optional<TalvoProtocolException> refused;
    try {
        asked = co_await _parts.queue->run(fetch);
    } catch (const TalvoProtocolException &e) {
        refused = e;
    }
    if (refused) {
        // The cleanup judges whether the refusal means lost access; the caller gets the refusal in
        // either case.
        co_await _parts.cleanup->pruneIfAccessLost(conversationId, *refused);
        throw *refused;
    }
    context.ensureActive();
    const HistoryResult &page = asked.page;
    // The earlier sequence number limits the comparison: if 120 was the newest when asking and 121
    // is pushed during the fetch, 121 is absent from the page without having been deleted.
    const bool removed =
        co_await _parts.cleanup->removeMessagesMissingFrom(conversationId, page, beforeSeq, newestStored);
    context.ensureActive();
    // Stored with what the page speaks for, even when nothing of it resolved: the recorded gaps
    // there close, or stay open over what could not be read for now, in the same transaction. A
    // conversation deleted since the page was asked for takes nothing of it.
    LocalHistoryPage resolved = co_await _parts.resolver->resolveHistoryPage(
        conversationId, page, beforeSeq, asked.conversation, MessageResolver::Origin::history);
    context.ensureActive();
    // Noted now, because the page is moved into the store on the next line.
    const bool anyResolved = !resolved.messages.isEmpty();
    co_await context.store().storeHistoryPage(std::move(resolved), context.session().uin);
    context.ensureActive();
    if (anyResolved) {
        co_await _parts.security->refreshPmSecurityState(conversationId);
        context.ensureActive();
    }
    // A page that removed nothing and resolved nothing sends no announcement, even though its
    // range was recorded.
    if (removed || anyResolved) {
        context.announceMessages(conversationId);
        context.announceConversations();
    }
    co_return page;
}

void MessageIngest::markRead(qint64 conversationId, qint64 seq)
{
    // The mark only moves forward: after 50, a call with 40 or 50 does nothing and 51 goes out. An
    // unknown conversation counts as 0, so a number of 0 or less is not sent either.
    if (_context->isDisposed() || seq <= _lastReadSeq.value(conversationId, 0)) {
        return;
    }
    _lastReadSeq.insert(conversationId, seq);
    _parts.queue->sendEvent(
        [conversationId, seq](TalvoProtocolClient &client) { MessagingRequests::sendReadReceipt(client, conversationId, seq); });
    // Passes a strong pointer, so the object outlasts the detached task.
    startDetached(_clearUnread(shared_from_this(), conversationId, seq), QStringLiteral("markRead"));
}

QCoro::Task<> MessageIngest::_clearUnread(std::shared_ptr<MessageIngest> self, qint64 conversationId, qint64 seq)
{
    ChatContext &context = *self->_context;
    try {
        co_await context.store().clearUnread(conversationId, seq);
    } catch (...) {
        if (!context.isDisposed()) {
            qCWarning(logChat).noquote() << logLine(
                QStringLiteral("markRead failed"),
                {{QStringLiteral("conversation"), conversationId},
                 {QStringLiteral("error"), describeException(std::current_exception())}});
        }
        // Without a cleared count there is nothing new to show, so the announcement is skipped.
        co_return;
    }
    context.announceConversations();
}

QCoro::Task<QList<LocalMessage>> MessageIngest::getMessages(qint64 conversationId, int pageSize,
                                                           std::optional<qint64> beforeSeq)
{
    // This is no coroutine, so a disposed context is reported by an exception at the call itself
    // and not when the task is awaited.
    _context->ensureActive();
    return _context->store().getMessages(conversationId, pageSize, beforeSeq, _context->session().uin);
}

QCoro::Task<std::optional<LocalMessage>> MessageIngest::getMessageById(qint64 messageId)
{
    _context->ensureActive();
    // The user's own number goes along with the query, as it does for the list above.
    return _context->store().getMessageById(messageId, _context->session().uin);
}
