/*
 * Builds the parts of one chat service in dependency order, starts them and takes them down again.
 * The context comes first, the supervisor and then the request queue build on it, and the engines
 * receive hooks that lead back to the queue and the call controller. Where two parts need each
 * other, the later one is handed over through a setter, a slot or a callback once it exists. The
 * constructor only wires; start attaches the first connection, when the push handlers are already
 * registered.
 */
#include "chat/ChatCore.h"

#include "chat/MediaDelivery.h"
#include "chat/bridges/PushRegistrations.h"
#include "platform/AsyncTask.h"
#include "platform/DisplayWakeLock.h"
#include "protocol/CallRequests.h"
#include "transcription/TranscriptionService.h"

namespace {

using ClientPtr = RequestQueue::ClientPtr;

// A request an engine asks for: done once it has gone out; a failure is only logged, since the
// engine goes on either way (a hang-up the server refuses has nothing left to end).
QCoro::Task<> runLogged(std::weak_ptr<RequestQueue> weak, QString what, RequestQueue::Action<void> action)
{
    // The local pointer keeps the queue alive across the wait below; if the queue is already gone,
    // the request is dropped without a log line.
    const auto queue = weak.lock();
    if (!queue) {
        co_return;
    }
    try {
        co_await queue->run(action);
    } catch (...) {
        qCWarning(logCall).noquote() << logLine(
            what + QStringLiteral(" failed"), {{QStringLiteral("error"), describeException(std::current_exception())}});
    }
}

QCoro::Task<> sendSignal(ClientPtr client, CallSignalOutbound signal)
{
    // Client and signal are taken by value, so they live in the coroutine's frame until the send
    // completes; references could dangle once the caller returns.
    const CallSignalPayload payload{signal.sdp, signal.candidate, signal.sdpMid, signal.sdpMLineIndex};
    co_await CallRequests::sendCallSignal(*client, signal.callId, signal.signalType, payload);
}

// The call controller, once there is one: the engines are built before it.
using CallsSlot = std::shared_ptr<std::weak_ptr<CallController>>;

// The remote desktop engine's hang-up of the session it has just ended; logged like a request.
QCoro::Task<> hangUpEndedSession(CallsSlot slot, QString callId)
{
    // Empty until the constructor has filled the slot, and again once the controller is gone;
    // either way there is nobody to hang up through.
    const auto calls = slot->lock();
    if (!calls) {
        co_return;
    }
    try {
        co_await calls->hangupEndedSession(callId);
    } catch (...) {
        qCWarning(logCall).noquote() << logLine(
            QStringLiteral("hangUp failed"), {{QStringLiteral("error"), describeException(std::current_exception())}});
    }
}

ChatEngineHooks engineHooks(const std::shared_ptr<RequestQueue> &queue, const CallsSlot &calls)
{
    // The engines end up in the context, on which the queue itself is built, so the hooks hold the
    // queue weakly and never prolong its life.
    std::weak_ptr<RequestQueue> weak = queue;
    ChatEngineHooks hooks;
    hooks.sendSignal = [weak](CallSignalOutbound signal) {
        return runLogged(weak, QStringLiteral("sendCallSignal"),
                         [signal](ClientPtr client) { return sendSignal(std::move(client), signal); });
    };
    hooks.hangUp = [calls](QString callId) { return hangUpEndedSession(calls, std::move(callId)); };
    return hooks;
}

} // namespace

ChatCore::ChatCore(std::shared_ptr<TalvoProtocolClient> client, ChatSessionCallbacks callbacks, AccountSession session,
                   std::shared_ptr<MessageStore> store, ChatDependencies dependencies)
    : initialClient(std::move(client))
{
    ChatSeams seams = dependencies.seams.withDefaults();
    const std::shared_ptr<const ChatEngineFactory> engines =
        dependencies.engines ? dependencies.engines : std::make_shared<const ChatEngineFactory>();
    // Has to be fetched before the store pointer is moved into the context below; afterwards this
    // parameter is null.
    LocalDatabase &database = store->database();

    context = std::make_shared<ChatContext>(std::move(session), std::move(store), dependencies.roots, dependencies.role);
    groupVoiceRooms = std::make_shared<GroupVoiceRooms>(context);
    // Tests what the caller passed in, not the copy that went through withDefaults: a default
    // registry gives way to the real rooms, one supplied by the caller stays.
    if (!dependencies.seams.groupVoiceRegistry) {
        seams.groupVoiceRegistry = groupVoiceRooms;
    }
    // Starts without handlers; the calls, the voice rooms, the conversation pushes and the ingest
    // register theirs further down.
    dispatcher = std::make_shared<PushDispatcher>(context, PushHandlers{});
    supervisor =
        std::make_shared<ConnectionSupervisor>(context, std::move(callbacks), dispatcher, seams.groupVoiceRegistry);
    queue = std::make_shared<RequestQueue>(context, supervisor);
    // Breaks a circle: the engines need the hang-up hook now, but the controller is built much
    // later. Hook and constructor share this slot, so filling it afterwards reaches the hook
    // already handed out.
    const CallsSlot callsSlot = std::make_shared<std::weak_ptr<CallController>>();
    context->installServices(engines->build(database, dependencies.roots, engineHooks(queue, callsSlot)));

    media = std::make_shared<MediaRequestRunner>(context, supervisor);
    avatars = std::make_shared<AvatarCache>(context, AvatarCache::Parts{queue, media});
    if (!seams.avatarPriming) {
        seams.avatarPriming = avatars;
    }
    cleanup = std::make_shared<ConversationCleanup>(context);
    security = std::make_shared<ConversationSecurity>(context);
    resolver = std::make_shared<MessageResolver>(context, queue);
    fanout = std::make_shared<EncryptedFanout>(context, security);
    mediaAccess = std::make_shared<MediaAccess>(context, media);
    const std::shared_ptr<OutboxMediaDelivery> mediaDelivery =
        seams.mediaDelivery ? seams.mediaDelivery
                            : std::make_shared<MediaDelivery>(
                                  context, MediaDelivery::Parts{queue, media, fanout, mediaAccess});
    outbox = std::make_shared<Outbox>(context, Outbox::Parts{queue, supervisor, fanout, mediaDelivery});
    mediaSender = std::make_shared<MediaSender>(context, outbox, mediaAccess);
    forwarder = std::make_shared<Forwarder>(context, Forwarder::Parts{queue, media, fanout, mediaAccess, outbox});
    admin = std::make_shared<ConversationAdmin>(context, ConversationAdmin::Parts{queue, cleanup, seams.avatarPriming});
    // Passed as a function, so constructing the jobs does not yet ask for the transcription
    // service's instance.
    transcription = std::make_shared<TranscriptionJobs>(
        context, mediaAccess, []() -> TranscriptionService & { return TranscriptionService::instance(); });
    const std::shared_ptr<OutboxFlush> flush = seams.outboxFlush ? seams.outboxFlush : outbox;
    gaps = std::make_shared<HistoryGapFill>(context, dependencies.gapFillPagesPerRound);
    sync = std::make_shared<ServerSync>(
        context, ServerSync::Parts{queue, supervisor, security, cleanup, resolver, seams.avatarPriming, flush, gaps});
    // The sync is given the supervisor, so a strong pointer back to it in this callback would let
    // the two keep each other alive.
    supervisor->setOnReconnected([weak = std::weak_ptr<ServerSync>(sync)] {
        if (const auto running = weak.lock()) {
            running->kickOffBackgroundBootstrap();
        }
    });
    callKeeper = std::make_shared<ActiveCallKeeper>(
        context, dependencies.wakeLock ? dependencies.wakeLock : DisplayWakeLock::forDesktop());
    callDiagnostics = std::make_shared<CallDiagnostics>(context, queue);
    calls = std::make_shared<CallController>(
        context,
        CallController::Parts{queue, callKeeper, callDiagnostics,
                              std::make_shared<RemoteDesktopCalls>(context, callKeeper)});
    calls->registerWith(*dispatcher);
    *callsSlot = calls;
    // The rooms had to exist before the supervisor, and the queue needs the supervisor, so the
    // queue can only be handed over here, before their push handlers are registered.
    groupVoiceRooms->setQueue(queue);
    groupVoiceRooms->registerWith(*dispatcher);
    const std::shared_ptr<CallPeerRetitle> callPeerRetitle =
        dependencies.seams.callPeerRetitle ? dependencies.seams.callPeerRetitle : calls;
    contacts = std::make_shared<ContactDirectory>(
        context, ContactDirectory::Parts{queue, security, seams.avatarPriming, callPeerRetitle});
    tasks = std::make_shared<TaskDirectory>(context, queue);
    notes = std::make_shared<PrivateContactNotes>(context);
    typing = std::make_shared<TypingMarks>(context);
    pushes = std::make_shared<ConversationPushes>(
        context,
        ConversationPushes::Parts{queue, cleanup, tasks, typing, seams.avatarPriming, seams.groupVoiceRegistry});
    pushes->registerWith(*dispatcher);
    ingest = std::make_shared<MessageIngest>(
        context, MessageIngest::Parts{queue, resolver, security, cleanup, contacts, sync});
    ingest->registerWith(*dispatcher);
    // Closes another circle: the ingest takes the sync, the sync takes the gap fill, and the gap
    // fill gets its pages from the ingest.
    gaps->setPages(ingest);
    actions = std::make_shared<MessageActions>(context, queue, cleanup);
    startup = std::make_shared<DeferredStartup>(context, DeferredStartup::chatServiceSteps(context));
}

void ChatCore::start()
{
    context->ensureActive();
    // The exchange empties the field, so a second start cannot attach the same client again and
    // dispose can tell whether it was ever attached. The bootstrap is kicked off even without a
    // client.
    if (initialClient) {
        supervisor->attach(std::exchange(initialClient, nullptr));
    }
    sync->kickOffBackgroundBootstrap();
    startDetached(startup->run(), QStringLiteral("deferredStartup"));
}

QCoro::Task<> ChatCore::dispose(std::shared_ptr<ChatCore> core)
{
    ChatContext &context = *core->context;
    // A repeated call returns at once and does not wait for the first one to finish. The core is
    // held by value, which keeps this context reference valid through the waits below.
    if (context.isDisposed()) {
        co_return;
    }
    // Set before the first wait, so a step that resumes while the teardown is suspended already
    // finds the service disposed.
    context.markDisposed();
    core->supervisor->cancelScheduledReconnect();
    core->typing->clear();
    try {
        co_await PushRegistrations::unregister();
    } catch (...) {
        // Best effort: nothing to undo on the desktop.
    }
    core->supervisor->detach();
    core->callKeeper->releaseWakeLock();
    co_await context.groupVoice().dispose();
    co_await context.remoteDesktop().dispose();
    co_await context.voiceCalls().dispose();
    // Still set only when start never attached it; the supervisor was never given this client, so
    // it is closed here.
    if (const auto neverAttached = std::exchange(core->initialClient, nullptr)) {
        co_await neverAttached->close();
    }
    co_await core->supervisor->closeAll();
    // With the connections closed, the encryption work still under way ends soon (its requests
    // fail); it may still write keys, so the owner keeps the database open until it has.
    co_await context.e2e().idle();
    co_await core->transcription->abandonRunning();
    // Comes after the waits above; the context's announce methods have raised nothing since the
    // disposed flag was set.
    context.streams().closeAll();
}
