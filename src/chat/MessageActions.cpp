/*
 * Passes changes to existing messages on to the server and mirrors them locally. Edit, delete and
 * reaction share one pattern: an action holding copies of its values waits its turn in the queue,
 * the context is checked, the store is written and listeners are told. A failed request throws at
 * the wait, so the steps behind it do not run. Pins bypass this pattern and go straight to the pin
 * store, while typing marks are handed to the queue as events.
 */
#include "chat/MessageActions.h"

#include "chat/ConversationSecurity.h"
#include "platform/StateError.h"
#include "protocol/MessagingRequests.h"
#include "settings/ConversationPinStore.h"

namespace {

using ClientPtr = RequestQueue::ClientPtr;

} // namespace

MessageActions::MessageActions(std::shared_ptr<ChatContext> context, std::shared_ptr<RequestQueue> queue,
                               std::shared_ptr<ConversationCleanup> cleanup)
    : _context(std::move(context)), _queue(std::move(queue)), _cleanup(std::move(cleanup))
{}

// Depends on the conversation alone, so the answer is the same for every message in it.
bool MessageActions::isMessageEditingAvailable(const LocalConversation &conversation)
{
    return !ConversationSecurity::encryptsText(conversation);
}

QCoro::Task<> MessageActions::editMessage(qint64 conversationId, qint64 messageId, QString text)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    context.ensureActive();
    const std::optional<LocalConversation> conversation = co_await context.store().getConversation(conversationId);
    context.ensureActive();
    if (conversation && !isMessageEditingAvailable(*conversation)) {
        throw StateError(QStringLiteral("Editing is not available in end-to-end encrypted conversations."));
    }
    // Trimmed once, ahead of both uses, so the server and the store receive the same text.
    const QString trimmed = text.trimmed();
    const RequestQueue::Action<EditMessageAckResult> edit = [conversationId, messageId, trimmed](ClientPtr client) {
        return MessagingRequests::editMessage(*client, conversationId, messageId, trimmed);
    };
    const EditMessageAckResult ack = co_await _queue->run(edit);
    context.ensureActive();
    // The version, edit time and link preview are those of the acknowledgement; only the text is
    // the one given here.
    co_await context.store().updateMessageContent(conversationId, messageId, trimmed, int(ack.editVersion),
                                                  ack.editedAt, ack.linkPreviewUrl, ack.linkPreviewTitle,
                                                  ack.linkPreviewDescription, ack.linkPreviewSiteName,
                                                  ack.linkPreviewImageRef);
    context.ensureActive();
    // Brought up to date before the announcements, so a listener that reloads the conversations
    // finds the summary already refreshed.
    co_await context.store().refreshConversationSummary(conversationId);
    context.ensureActive();
    context.announceMessages(conversationId);
    context.announceConversations();
}

QCoro::Task<> MessageActions::deleteMessages(qint64 conversationId, QList<qint64> messageIds, int scope)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const RequestQueue::Action<quint32> remove = [conversationId, messageIds, scope](ClientPtr client) {
        return MessagingRequests::deleteMessages(*client, conversationId, messageIds, scope);
    };
    // The returned number is not used: getting past this line means the request went through, and
    // all the given ids are then removed locally.
    co_await _queue->run(remove);
    context.ensureActive();
    co_await _cleanup->removeMessages(conversationId, messageIds);
    context.announceMessages(conversationId);
    context.announceConversations();
}

QCoro::Task<> MessageActions::toggleReaction(qint64 conversationId, QString emoji, qint64 messageId)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    // Message 42 with a heart gives "42:" followed by the heart, so another emoji on the same
    // message has its own key and does not wait.
    const QString turnKey = QString::number(messageId) + QLatin1Char(':') + emoji;
    // Held until the coroutine ends, so the next toggle reads the store after this one has written
    // it. Without it two quick taps would both read false and both ask for the same change.
    const KeyedAsyncMutex::Lock turn = co_await _reactionTurns.lock(turnKey);
    context.ensureActive();
    const QString ownUin = context.session().uin;
    const bool had = co_await context.store().hasReaction(messageId, ownUin, emoji);
    context.ensureActive();
    const RequestQueue::Action<void> update = [conversationId, emoji, messageId, had](ClientPtr client) {
        return MessagingRequests::updateReaction(*client, conversationId, emoji, messageId, had);
    };
    co_await _queue->run(update);
    context.ensureActive();
    // Writes the opposite of what was read: false becomes true, and true becomes false. The value
    // read before the request still holds, because this key's turn has not been given up.
    co_await context.store().setMessageReaction(conversationId, messageId, ownUin, emoji, !had);
    context.ensureActive();
    context.announceMessages(conversationId);
}

// Hands back the pin store's own task; neither the queue nor the context is involved, and nothing
// is announced from here.
QCoro::Task<> MessageActions::pinMessage(qint64 conversationId, qint64 messageId)
{
    return ConversationPinStore::instance().pinMessage(conversationId, messageId);
}

QCoro::Task<> MessageActions::unpinMessage(qint64 conversationId, qint64 messageId)
{
    return ConversationPinStore::instance().unpinMessage(conversationId, messageId);
}

// Answers directly, without a task to wait for.
bool MessageActions::isMessagePinned(qint64 conversationId, qint64 messageId) const
{
    return ConversationPinStore::instance().isMessagePinned(conversationId, messageId);
}

QList<qint64> MessageActions::pinnedMessageIdsForConversation(qint64 conversationId) const
{
    return ConversationPinStore::instance().pinnedMessageIdsForConversation(conversationId);
}

void MessageActions::sendTypingStart(qint64 conversationId)
{
    // Captures the id only, so an event still in the queue does not depend on this object being
    // alive.
    _queue->sendEvent([conversationId](TalvoProtocolClient &client) {
        MessagingRequests::sendTypingStart(client, conversationId);
    });
}

void MessageActions::sendTypingStop(qint64 conversationId)
{
    _queue->sendEvent([conversationId](TalvoProtocolClient &client) {
        MessagingRequests::sendTypingStop(client, conversationId);
    });
}
