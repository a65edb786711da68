#include "chat/ChatService.h"

#include "chat/ChatContext.h"
#include "chat/ConnectionSupervisor.h"
#include "chat/ConversationCleanup.h"
#include "chat/ConversationSecurity.h"
#include "chat/DeferredStartup.h"
#include "chat/MessageResolver.h"
#include "chat/PushDispatcher.h"
#include "chat/RequestQueue.h"
#include "chat/ServerSync.h"
#include "chat/bridges/PushRegistrations.h"
#include "platform/AsyncTask.h"
#include "protocol/CallRequests.h"

struct ChatService::Parts
{
    std::shared_ptr<ChatContext> context;
    std::shared_ptr<TalvoProtocolClient> initialClient;
    std::shared_ptr<ConnectionSupervisor> supervisor;
    std::shared_ptr<RequestQueue> queue;
    std::shared_ptr<ConversationSecurity> security;
    std::shared_ptr<ServerSync> sync;
    std::shared_ptr<DeferredStartup> startup;
};

namespace {

using ClientPtr = RequestQueue::ClientPtr;

QCoro::Task<> runLogged(std::shared_ptr<RequestQueue> queue, QString what, RequestQueue::Action<void> action)
{
    try {
        co_await queue->run(action);
    } catch (...) {
        qCWarning(logCall).noquote() << logLine(what + QStringLiteral(" failed"),
                                                {{QStringLiteral("error"), describeException(std::current_exception())}});
    }
}

// A request the engines ask for and nobody awaits; its failure is only logged.
void sendDetached(const std::weak_ptr<RequestQueue> &weak, const QString &what, RequestQueue::Action<void> action)
{
    if (const auto queue = weak.lock()) {
        startDetached(runLogged(queue, what, std::move(action)), what);
    }
}

QCoro::Task<> sendSignal(ClientPtr client, CallSignalOutbound signal)
{
    co_await CallRequests::sendCallSignal(*client, signal.callId, signal.signalType, signal.payload);
}

QCoro::Task<> hangUp(ClientPtr client, QString callId)
{
    co_await CallRequests::callAction(*client, CallAction::hangUp, callId);
}

ChatEngineHooks engineHooks(const std::shared_ptr<RequestQueue> &queue)
{
    std::weak_ptr<RequestQueue> weak = queue;
    ChatEngineHooks hooks;
    hooks.sendSignal = [weak](CallSignalOutbound signal) {
        sendDetached(weak, QStringLiteral("sendCallSignal"),
                     [signal](ClientPtr client) { return sendSignal(std::move(client), signal); });
    };
    hooks.hangUp = [weak](QString callId) {
        sendDetached(weak, QStringLiteral("hangUp"), [callId](ClientPtr client) { return hangUp(std::move(client), callId); });
    };
    return hooks;
}

} // namespace

ChatService::ChatService(std::shared_ptr<TalvoProtocolClient> client,
                         ChatSessionCallbacks::SessionInvalidated onSessionInvalidated,
                         ChatSessionCallbacks::SessionUpdated onSessionUpdated,
                         ChatSessionCallbacks::ConnectAuthenticated connectAuthenticated, AccountSession session,
                         std::shared_ptr<MessageStore> store, ChatDependencies dependencies)
    : _parts(std::make_shared<Parts>())
{
    const ChatSeams seams = dependencies.seams.withDefaults();
    const std::shared_ptr<const ChatEngineFactory> engines =
        dependencies.engines ? dependencies.engines : std::make_shared<const ChatEngineFactory>();
    LocalDatabase &database = store->database();

    Parts &parts = *_parts;
    parts.initialClient = std::move(client);
    parts.context = std::make_shared<ChatContext>(std::move(session), std::move(store), dependencies.roots);
    const std::shared_ptr<ChatContext> &context = parts.context;

    const auto dispatcher = std::make_shared<PushDispatcher>(context, PushHandlers{});
    const ChatSessionCallbacks callbacks{std::move(onSessionInvalidated), std::move(onSessionUpdated),
                                         std::move(connectAuthenticated)};
    parts.supervisor = std::make_shared<ConnectionSupervisor>(context, callbacks, dispatcher, seams.groupVoiceRegistry);
    parts.queue = std::make_shared<RequestQueue>(context, parts.supervisor);
    context->installServices(engines->build(database, dependencies.roots, engineHooks(parts.queue)));

    const auto cleanup = std::make_shared<ConversationCleanup>(context);
    parts.security = std::make_shared<ConversationSecurity>(context);
    const auto resolver = std::make_shared<MessageResolver>(context, parts.queue);
    parts.sync = std::make_shared<ServerSync>(
        context, ServerSync::Parts{parts.queue, parts.supervisor, parts.security, cleanup, resolver,
                                   seams.avatarPriming, seams.outboxFlush});
    parts.supervisor->setOnReconnected([weak = std::weak_ptr<ServerSync>(parts.sync)] {
        if (const auto sync = weak.lock()) {
            sync->kickOffBackgroundBootstrap();
        }
    });
    parts.startup = std::make_shared<DeferredStartup>(context, DeferredStartup::chatServiceSteps(context));
}

ChatService::~ChatService()
{
    if (!_parts->context->isDisposed()) {
        startDetached(_dispose(_parts), QStringLiteral("ChatService.dispose"));
    }
}

QCoro::Task<> ChatService::initialize()
{
    const std::shared_ptr<Parts> parts = _parts;
    parts->context->ensureActive();
    if (parts->initialClient) {
        parts->supervisor->attach(std::exchange(parts->initialClient, nullptr));
    }
    parts->sync->kickOffBackgroundBootstrap();
    startDetached(parts->startup->run(), QStringLiteral("deferredStartup"));
    co_return;
}

QCoro::Task<> ChatService::dispose()
{
    return _dispose(_parts);
}

QCoro::Task<> ChatService::_dispose(std::shared_ptr<Parts> parts)
{
    ChatContext &context = *parts->context;
    if (context.isDisposed()) {
        co_return;
    }
    context.markDisposed();
    parts->supervisor->cancelScheduledReconnect();
    try {
        co_await PushRegistrations::unregister();
    } catch (...) {
        // Best effort: nothing to undo on the desktop.
    }
    parts->supervisor->detach();
    co_await context.groupVoice().dispose();
    co_await context.remoteDesktop().dispose();
    co_await context.voiceCalls().dispose();
    if (const auto never = std::exchange(parts->initialClient, nullptr)) {
        co_await never->close();
    }
    co_await parts->supervisor->closeAll();
    context.streams().closeAll();
}

ChatConnectionState ChatService::connectionState() const
{
    return _parts->context->connectionState();
}

AccountSession ChatService::session() const
{
    return _parts->context->session();
}

void ChatService::adoptSession(AccountSession session)
{
    _parts->supervisor->adoptSession(std::move(session));
}

QCoro::Task<QList<LocalConversation>> ChatService::getConversations()
{
    _parts->context->ensureActive();
    return _parts->context->store().getConversations();
}

QCoro::Task<std::optional<LocalConversation>> ChatService::getConversation(qint64 conversationId)
{
    _parts->context->ensureActive();
    return _parts->context->store().getConversation(conversationId);
}

QCoro::Task<QList<LocalContact>> ChatService::getContacts()
{
    _parts->context->ensureActive();
    return _parts->context->store().getContacts();
}

QCoro::Task<std::optional<LocalContact>> ChatService::getContact(QString uin)
{
    _parts->context->ensureActive();
    return _parts->context->store().getContact(std::move(uin));
}

QCoro::Task<> ChatService::refreshOnForeground()
{
    return _parts->sync->refreshOnForeground();
}

QCoro::Task<> ChatService::syncContacts()
{
    return _parts->sync->syncContacts();
}

QCoro::Task<> ChatService::syncContactCallPrivacyPolicies()
{
    return _parts->sync->syncContactCallPrivacyPolicies();
}

QCoro::Task<> ChatService::syncConversationRoster()
{
    return _parts->sync->syncConversationRoster();
}

QCoro::Task<> ChatService::syncTasks(SyncTasksOptions options)
{
    return _parts->sync->syncTasks(options.parentConversationId);
}

QCoro::Task<> ChatService::refreshConversationSecurity(qint64 conversationId)
{
    return _parts->security->refreshConversationSecurity(conversationId);
}

ChatChangeStream<> ChatService::onConversationsChanged() const
{
    return _parts->context->streams().conversations.stream();
}

ChatChangeStream<qint64> ChatService::onMessagesChanged() const
{
    return _parts->context->streams().messages.stream();
}

ChatChangeStream<> ChatService::onContactsChanged() const
{
    return _parts->context->streams().contacts.stream();
}

ChatChangeStream<> ChatService::onProfileChanged() const
{
    return _parts->context->streams().profile.stream();
}

ChatChangeStream<> ChatService::onPrivateContactNotesChanged() const
{
    return _parts->context->streams().privateNotes.stream();
}

ChatChangeStream<std::optional<ActiveCallSession>> ChatService::onCallStateChanged() const
{
    return _parts->context->streams().callState.stream();
}

ChatChangeStream<> ChatService::onCallHistoryChanged() const
{
    return _parts->context->streams().callHistory.stream();
}

ChatChangeStream<> ChatService::onGroupVoiceRoomsChanged() const
{
    return _parts->context->streams().groupVoiceRooms.stream();
}

ChatChangeStream<ChatConnectionState> ChatService::onConnectionStateChanged() const
{
    return _parts->context->streams().connectionState.stream();
}

EventStream<std::optional<GroupCallMediaSnapshot>> ChatService::onGroupVoiceMediaChanged() const
{
    return _parts->context->groupVoice().onStateChanged();
}

GroupVoiceMediaEngine &ChatService::groupCallMediaService() const
{
    return _parts->context->groupVoice();
}

RemoteDesktopEngine &ChatService::remoteDesktopService() const
{
    return _parts->context->remoteDesktop();
}
