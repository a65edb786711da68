#include "chat/ChatService.h"

#include "chat/ChatCore.h"
#include "platform/AsyncTask.h"

ChatService::ChatService(std::shared_ptr<TalvoProtocolClient> client,
                         ChatSessionCallbacks::SessionInvalidated onSessionInvalidated,
                         ChatSessionCallbacks::SessionUpdated onSessionUpdated,
                         ChatSessionCallbacks::ConnectAuthenticated connectAuthenticated, AccountSession session,
                         std::shared_ptr<MessageStore> store, ChatDependencies dependencies)
    : _core(
        std::make_shared<ChatCore>(std::move(client),
                                   ChatSessionCallbacks{std::move(onSessionInvalidated), std::move(onSessionUpdated),
                                                        std::move(connectAuthenticated)},
                                   std::move(session), std::move(store), std::move(dependencies)))
{}

ChatService::~ChatService()
{
    if (!_core->context->isDisposed()) {
        startDetached(ChatCore::dispose(_core), QStringLiteral("ChatService.dispose"));
    }
}

QCoro::Task<> ChatService::initialize()
{
    _core->start();
    co_return;
}

QCoro::Task<> ChatService::dispose()
{
    return ChatCore::dispose(_core);
}

ChatConnectionState ChatService::connectionState() const
{
    return _core->context->connectionState();
}

AccountSession ChatService::session() const
{
    return _core->context->session();
}

void ChatService::adoptSession(AccountSession session)
{
    _core->supervisor->adoptSession(std::move(session));
}

QCoro::Task<QList<LocalConversation>> ChatService::getConversations()
{
    _core->context->ensureActive();
    return _core->context->store().getConversations();
}

QCoro::Task<std::optional<LocalConversation>> ChatService::getConversation(qint64 conversationId)
{
    _core->context->ensureActive();
    return _core->context->store().getConversation(conversationId);
}

QCoro::Task<QList<LocalContact>> ChatService::getContacts()
{
    _core->context->ensureActive();
    return _core->context->store().getContacts();
}

QCoro::Task<std::optional<LocalContact>> ChatService::getContact(QString uin)
{
    _core->context->ensureActive();
    return _core->context->store().getContact(std::move(uin));
}

QCoro::Task<> ChatService::refreshOnForeground()
{
    return _core->sync->refreshOnForeground();
}

QCoro::Task<> ChatService::syncContacts()
{
    return _core->sync->syncContacts();
}

QCoro::Task<> ChatService::syncContactCallPrivacyPolicies()
{
    return _core->sync->syncContactCallPrivacyPolicies();
}

QCoro::Task<> ChatService::syncConversationRoster()
{
    return _core->sync->syncConversationRoster();
}

QCoro::Task<> ChatService::syncTasks(SyncTasksOptions options)
{
    return _core->sync->syncTasks(options.parentConversationId);
}

QCoro::Task<> ChatService::refreshConversationSecurity(qint64 conversationId)
{
    return _core->security->refreshConversationSecurity(conversationId);
}

ChatChangeStream<> ChatService::onConversationsChanged() const
{
    return _core->context->streams().conversations.stream();
}

ChatChangeStream<qint64> ChatService::onMessagesChanged() const
{
    return _core->context->streams().messages.stream();
}

ChatChangeStream<> ChatService::onContactsChanged() const
{
    return _core->context->streams().contacts.stream();
}

ChatChangeStream<> ChatService::onProfileChanged() const
{
    return _core->context->streams().profile.stream();
}

ChatChangeStream<> ChatService::onPrivateContactNotesChanged() const
{
    return _core->context->streams().privateNotes.stream();
}

ChatChangeStream<std::optional<ActiveCallSession>> ChatService::onCallStateChanged() const
{
    return _core->context->streams().callState.stream();
}

ChatChangeStream<> ChatService::onCallHistoryChanged() const
{
    return _core->context->streams().callHistory.stream();
}

ChatChangeStream<> ChatService::onGroupVoiceRoomsChanged() const
{
    return _core->context->streams().groupVoiceRooms.stream();
}

ChatChangeStream<ChatConnectionState> ChatService::onConnectionStateChanged() const
{
    return _core->context->streams().connectionState.stream();
}

EventStream<std::optional<GroupCallMediaSnapshot>> ChatService::onGroupVoiceMediaChanged() const
{
    return _core->context->groupVoice().onStateChanged();
}

GroupVoiceMediaEngine &ChatService::groupCallMediaService() const
{
    return _core->context->groupVoice();
}

RemoteDesktopEngine &ChatService::remoteDesktopService() const
{
    return _core->context->remoteDesktop();
}
