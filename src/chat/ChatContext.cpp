#include "chat/ChatContext.h"

#include "platform/AsyncTask.h"
#include "platform/StateError.h"

ChatContext::ChatContext(AccountSession session, std::shared_ptr<MessageStore> store, ProfileRoots roots,
                         DeliveryDuty::Role role)
    : _session(std::move(session)), _store(std::move(store)), _roots(roots), _delivery(role, std::move(roots))
{}

void ChatContext::installServices(ChatOwnedServices services)
{
    if (_servicesInstalled) {
        throw StateError(QStringLiteral("The chat service's own services are set already."));
    }
    _servicesInstalled = true;
    _services = std::move(services);
}

void ChatContext::ensureActive() const
{
    if (_disposed) {
        throw StateError(QStringLiteral("ChatService has been disposed."));
    }
}

void ChatContext::setConnectionState(ChatConnectionState state)
{
    if (state == ChatConnectionState::connected) {
        _presenceForgotten = false;
    } else if (state == ChatConnectionState::reconnecting && !(_client && _client->isOpen())) {
        // A reconnect armed beside a connection that still holds (a failed upload, say) leaves
        // presence as it is: its pushes still arrive.
        _forgetPresence();
    }
    if (_connectionState == state) {
        return;
    }
    _connectionState = state;
    if (!_disposed) {
        _streams.connectionState.raise(state);
    }
}

void ChatContext::_forgetPresence()
{
    if (_disposed || std::exchange(_presenceForgotten, true)) {
        return;
    }
    // Without a connection no presence push arrives: whoever was online may have gone long since.
    // Nobody shows online until the contact sync after the reconnect says again.
    for (PresenceEvent &event : presence) {
        event.isOnline = false;
    }
    // Started now, so the stored contacts go offline before that sync writes them.
    startDetached(_markContactsOffline(shared_from_this()), QStringLiteral("presenceOffline"));
}

QCoro::Task<> ChatContext::_markContactsOffline(std::shared_ptr<ChatContext> self)
{
    co_await self->store().markContactsOffline();
    self->announceContacts();
    self->announceConversations();
}

void ChatContext::announceConversations()
{
    if (!_disposed) {
        _streams.conversations.raise();
    }
}

void ChatContext::announceMessages(qint64 conversationId)
{
    if (!_disposed) {
        _streams.messages.raise(conversationId);
    }
}

void ChatContext::announceContacts()
{
    if (!_disposed) {
        _streams.contacts.raise();
    }
}

void ChatContext::announceCallHistory()
{
    if (!_disposed) {
        _streams.callHistory.raise();
    }
}

void ChatContext::announcePrivateNotes()
{
    if (!_disposed) {
        _streams.privateNotes.raise();
    }
}

void ChatContext::announceProfile()
{
    if (!_disposed) {
        _streams.profile.raise();
    }
}

void ChatContext::announceGroupVoiceRooms()
{
    if (!_disposed) {
        _streams.groupVoiceRooms.raise();
    }
}
