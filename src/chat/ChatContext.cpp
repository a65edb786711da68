#include "chat/ChatContext.h"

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
    if (_connectionState == state) {
        return;
    }
    _connectionState = state;
    if (!_disposed) {
        _streams.connectionState.raise(state);
    }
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
