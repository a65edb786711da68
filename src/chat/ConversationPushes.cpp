/*
 * Turns server pushes into store changes followed by announcements. registerWith fills the
 * dispatcher with wrappers that hold this object weakly, and _call makes the pointer strong for as
 * long as one event is handled. A handler that writes to the store checks afterwards that the
 * context is still active and only then announces, so listeners that read again find the new data.
 * State pushes branch by kind in _applyState, and the user's own removal continues in _leave. Low
 * prekey stock is answered with a request through the queue instead of a store change.
 */
#include "chat/ConversationPushes.h"

#include "chat/ConversationSecurity.h"
#include "e2e/TalvoE2eServerPort.h"

namespace {

using ClientPtr = RequestQueue::ClientPtr;

// A function of its own because a coroutine copies its parameters into its frame, while the
// captures of a coroutine lambda die with the lambda object even if the body is still suspended.
// The server port is a local here, so it lives until handlePrekeyLow has finished.
QCoro::Task<> uploadPrekeys(std::shared_ptr<ChatContext> context, PrekeyLowEvent event, ClientPtr client)
{
    TalvoE2eServerPort server(std::move(client));
    co_await context->e2e().handlePrekeyLow(server, event, context->session());
}

} // namespace

ConversationPushes::ConversationPushes(std::shared_ptr<ChatContext> context, Parts parts)
    : _context(std::move(context)), _parts(std::move(parts))
{}

// Static, with the weak pointer passed by value, so nothing here depends on the object until lock
// succeeds. The strong pointer then spans the whole handler. If the object is already gone, the
// event is dropped without an error.
template<typename Event>
QCoro::Task<> ConversationPushes::_call(std::weak_ptr<ConversationPushes> weak, Handler<Event> handler, Event event)
{
    if (const auto self = weak.lock()) {
        co_await ((*self).*handler)(std::move(event));
    }
}

// The dispatcher keeps the returned function, and a strong pointer in it would keep this object
// alive as long as the dispatcher. The object must already be owned by a shared_ptr: in the
// constructor weak_from_this would give an empty pointer and every event would be dropped.
template<typename Event>
PushHandler<Event> ConversationPushes::_bind(Handler<Event> handler)
{
    std::weak_ptr<ConversationPushes> weak = weak_from_this();
    return [weak, handler](Event event) { return _call<Event>(weak, handler, std::move(event)); };
}

// Each assignment replaces the handler that was set for that feed; feeds not named here keep
// theirs.
void ConversationPushes::registerWith(PushDispatcher &dispatcher)
{
    PushHandlers &handlers = dispatcher.handlers();
    handlers.readReceipt = _bind(&ConversationPushes::handleReadReceipt);
    handlers.typing = _bind(&ConversationPushes::handleTyping);
    handlers.presence = _bind(&ConversationPushes::handlePresence);
    handlers.profile = _bind(&ConversationPushes::handleProfile);
    handlers.edit = _bind(&ConversationPushes::handleEdit);
    handlers.reaction = _bind(&ConversationPushes::handleReaction);
    handlers.deleteMessages = _bind(&ConversationPushes::handleDelete);
    handlers.stateEvent = _bind(&ConversationPushes::handleState);
    handlers.prekeyLow = _bind(&ConversationPushes::handlePrekeyLow);
    handlers.task = _bind(&ConversationPushes::handleTask);
}

// The session holds its uin as text, so the number is compared in decimal form: 42 matches "42"
// but not "042". An empty session uin matches nobody.
bool ConversationPushes::_isUser(qint64 uin) const
{
    return QString::number(uin) == _context->session().uin;
}

QCoro::Task<> ConversationPushes::handleReadReceipt(ReadReceiptEvent event)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    // The user's own receipt changes the unread state, so the conversation list is announced as
    // well. Another reader's receipt only changes how messages are marked.
    if (_isUser(event.readerUin)) {
        co_await context.store().clearUnread(event.conversationId, event.seq);
        context.ensureActive();
        context.announceConversations();
    } else {
        co_await context.store().markReadByPeer(event.conversationId, event.seq);
        context.ensureActive();
    }
    context.announceMessages(event.conversationId);
}

QCoro::Task<> ConversationPushes::handleTyping(TypingEvent event)
{
    // Nothing is stored or awaited. The co_return below is what makes this function a coroutine,
    // so it fits the same Handler type as the others.
    _parts.typing->apply(event);
    co_return;
}

QCoro::Task<> ConversationPushes::handlePresence(PresenceEvent event)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const QString uin = QString::number(event.uin);
    // Set before the first suspension, so code that runs while the store write is pending already
    // sees the new presence.
    context.presence.insert(uin, event);
    co_await context.store().updateContactPresence(uin, event.isOnline, event.lastSeenAt);
    context.ensureActive();
    context.announceContacts();
    context.announceConversations();
}

QCoro::Task<> ConversationPushes::handleProfile(ProfileNotifyEvent event)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const QString uin = QString::number(event.uin);
    const bool isUser = _isUser(event.uin);
    _parts.avatars->primeUserAvatar(uin, event.avatarRef);
    co_await context.store().applyPmPeerProfile(uin, event.displayName, event.username, !isUser);
    context.ensureActive();
    context.announceContacts();
    context.announceConversations();
    context.announceCallHistory();
    if (isUser) {
        context.announceProfile();
    }
}

QCoro::Task<> ConversationPushes::handleEdit(EditMessageEvent event)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const std::optional<LocalConversation> conversation = co_await context.store().getConversation(event.conversationId);
    context.ensureActive();
    if (conversation && ConversationSecurity::encryptsText(*conversation)) {
        // Only the ids are logged, so the pushed text does not reach the log.
        qCWarning(logE2e).noquote() << logLine(
            QStringLiteral("E2E edit ignored"),
            {{QStringLiteral("conv"), event.conversationId}, {QStringLiteral("message"), event.messageId}});
        co_return;
    }
    co_await context.store().updateMessageContent(event.conversationId, event.messageId, event.text,
                                                  int(event.editVersion), event.editedAt, event.linkPreviewUrl,
                                                  event.linkPreviewTitle, event.linkPreviewDescription,
                                                  event.linkPreviewSiteName, event.linkPreviewImageRef);
    context.ensureActive();
    // The edited message may be the conversation's last one, so the summary has to be recomputed
    // before the conversation list is announced.
    co_await context.store().refreshConversationSummary(event.conversationId);
    context.ensureActive();
    context.announceMessages(event.conversationId);
    context.announceConversations();
}

QCoro::Task<> ConversationPushes::handleReaction(ReactionEvent event)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    // One store call covers both directions: a push with removed set passes false and takes the
    // reaction back, any other passes true.
    co_await context.store().setMessageReaction(event.conversationId, event.messageId,
                                                QString::number(event.reactorUin), event.emoji, !event.removed,
                                                event.at);
    context.ensureActive();
    context.announceMessages(event.conversationId);
}

QCoro::Task<> ConversationPushes::handleDelete(DeleteMessagesEvent event)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    // removeMessages ends with its own active check after refreshing the summary, so the
    // announcements can follow directly.
    co_await _parts.cleanup->removeMessages(event.conversationId, event.messageIds);
    context.announceMessages(event.conversationId);
    context.announceConversations();
}

QCoro::Task<> ConversationPushes::handleState(StateEvent event)
{
    const auto self = shared_from_this();
    co_await _applyState(event);
    _context->ensureActive();
    // Runs for every kind, also for those that _applyState ignores, so the cases there announce
    // only what goes beyond the conversation list.
    _context->announceConversations();
}

// Takes no shared pointer of its own, and neither does _leave: handleState awaits both and holds
// the object meanwhile. Call them only from a coroutine that does the same.
QCoro::Task<> ConversationPushes::_applyState(StateEvent event)
{
    ChatContext &context = *_context;
    const qint64 conversationId = event.conversationId;
    // A push without a target counts as not about the user, so adding or removing somebody else
    // changes nothing in the store here.
    const bool targetsUser = event.targetUin && _isUser(*event.targetUin);
    const bool isGroup = event.conversationType == LocalConversation::typeGroup;
    const bool isChannel = event.conversationType == LocalConversation::typeChannel;
    switch (event.kind) {
    case memberAdded:
        if (targetsUser) {
            ConversationUpsert options;
            // Channel and group roles are separate fields, so only the one that fits the type is
            // filled in; for other types both stay unset.
            if (isChannel) {
                options.channelRole = event.role;
            } else if (isGroup) {
                options.groupRole = event.role;
            }
            options.canSendMessages = true;
            co_await context.store().upsertConversation(conversationId, event.title, event.conversationType, options);
        }
        break;
    case memberRemoved:
        if (targetsUser) {
            co_await _leave(conversationId);
        }
        break;
    case roleChanged:
        if (targetsUser && isChannel) {
            co_await context.store().updateConversationChannelRole(conversationId, event.role);
        } else if (targetsUser && isGroup) {
            co_await context.store().updateConversationGroupRole(conversationId, event.role);
        }
        break;
    case titleChanged:
        // A push without a title leaves the stored one alone. Voice rooms are announced only when
        // retitleRoom reports true.
        if (event.title) {
            co_await context.store().updateConversationTitle(conversationId, event.title);
            context.ensureActive();
            if (_parts.rooms->retitleRoom(conversationId, *event.title)) {
                context.announceGroupVoiceRooms();
            }
        }
        break;
    case sendingChanged:
        // A push that lacks the flag must not overwrite the stored right. With canSendMessages
        // false for the user, a group stores false, while the same push for a channel stores
        // nothing.
        if (targetsUser && isGroup && event.canSendMessages) {
            co_await context.store().updateConversationCanSendMessages(conversationId, *event.canSendMessages);
        }
        break;
    case avatarChanged:
        _parts.avatars->primeConversationAvatar(conversationId, event.avatarRef);
        break;
    // A kind outside 10 to 15 is ignored rather than treated as an error.
    default:
        break;
    }
}

// The voice room goes first and is announced before the conversation's rows are deleted. The
// conversation list is not announced here because handleState does that once this returns.
QCoro::Task<> ConversationPushes::_leave(qint64 conversationId)
{
    ChatContext &context = *_context;
    co_await _parts.rooms->forgetConversation(conversationId);
    context.ensureActive();
    context.announceGroupVoiceRooms();
    const QStringList released = co_await context.store().deleteConversation(conversationId);
    context.ensureActive();
    co_await _parts.cleanup->evictOrphanedMedia(released);
    // evictOrphanedMedia returns normally when the context was disposed midway, so this check is
    // what stops the announcement in that case.
    context.ensureActive();
    context.announceMessages(conversationId);
}

QCoro::Task<> ConversationPushes::handlePrekeyLow(PrekeyLowEvent event)
{
    const auto self = shared_from_this();
    const std::shared_ptr<ChatContext> context = _context;
    // Only the profile's delivering process makes prekeys: two would each store a set of their own.
    if (!context->client() || !co_await context->delivery().holds() || context->isDisposed()) {
        co_return;
    }
    // Captures the context and not this object, and copies the event on each call, so the action
    // stays usable whenever the queue calls it.
    const RequestQueue::Action<void> upload = [context, event](ClientPtr client) {
        return uploadPrekeys(context, event, std::move(client));
    };
    try {
        co_await _parts.queue->run(upload);
    } catch (...) {
        // The server asks again when its stock is still low.
    }
}

QCoro::Task<> ConversationPushes::handleTask(TaskConversationInfo task)
{
    const auto self = shared_from_this();
    co_await _parts.tasks->upsertTaskInfo(task);
    _context->ensureActive();
    _context->announceConversations();
}
