/*
 * Turns server events, signals, engine reports and user actions into changes of the one active
 * call. Events pass through a single queue of turns and go through the privacy check to the remote
 * desktop or voice handling; signals skip that queue and go straight to the engine that holds the
 * call. The keeper owns the active call, and each change is a new copy published through it. It
 * also knows whether this device owns the media, which has to be marked before the events that
 * depend on it can arrive. Ending a call locally asks the server first, then closes the call,
 * stops the engine and clears the screen a little later.
 */
#include "chat/CallController.h"

#include "calls/VoiceCallSetupException.h"
#include "chat/CallEventMapping.h"
#include "chat/ChatContext.h"
#include "chat/PushDispatcher.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "platform/Completer.h"
#include "platform/FormatException.h"
#include "protocol/CallRequests.h"
#include "protocol/ContactRequests.h"
#include "protocol/TalvoProtocolException.h"
#include "settings/ContactCallPrivacyStore.h"

#include <chrono>

using namespace std::chrono_literals;

namespace {

using ClientPtr = RequestQueue::ClientPtr;

// Tells whether the server no longer knows the call. Code and text must both match, as the code
// alone isn't taken as proof.
bool isCallNotFoundError(std::exception_ptr error)
{
    // An exception pointer can be examined only by throwing it again; it must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const TalvoProtocolException &protocolError) {
        return protocolError.code() == 10 && protocolError.message().contains(QStringLiteral("Call not found."));
    } catch (...) {
        return false;
    }
}

// What the active call shows when its media could not be set up.
std::pair<std::optional<VoiceCallErrorCode>, QString> setupFailure(std::exception_ptr error)
{
    // Only a setup exception brings an error code. A format error gets a fixed sentence in place
    // of its own message, and everything else is shown as its description.
    try {
        std::rethrow_exception(error);
    } catch (const FormatException &) {
        return {std::nullopt, QStringLiteral("Connection error during call setup")};
    } catch (const VoiceCallSetupException &setup) {
        return {setup.code(), setup.message()};
    } catch (...) {
        return {std::nullopt, describeException(error)};
    }
}

// The numbers are what the privacy request sends, so they are spelled out here and don't depend on
// the order of the enum.
int policyByte(ContactCallPrivacy privacy)
{
    switch (privacy) {
    case ContactCallPrivacy::allow:
        return 0;
    case ContactCallPrivacy::blocked:
        return 1;
    case ContactCallPrivacy::invisible:
        return 2;
    }
    // Only a value outside the enum gets here, and it counts as allow.
    return 0;
}

// Missing values are written as JSON null, so each record has the same eight keys.
OrderedJsonObject transportData(const VoiceCallTransportSnapshot &snapshot)
{
    OrderedJsonObject data;
    data.insert(u"state", voiceCallTransportStateName(snapshot.state));
    data.insert(u"isMuted", snapshot.isMuted);
    data.insert(u"speakerOn", snapshot.speakerOn);
    data.insert(u"hasRemoteAudio", snapshot.hasRemoteAudio);
    data.insert(u"hasRemoteVideo", snapshot.hasRemoteVideo);
    data.insert(u"iceRoute", snapshot.iceRoute ? QJsonValue(snapshot.iceRoute->summary()) : QJsonValue());
    data.insert(u"errorCode",
                snapshot.errorCode ? QJsonValue(voiceCallErrorCodeName(*snapshot.errorCode)) : QJsonValue());
    data.insert(u"errorText", snapshot.errorText ? QJsonValue(*snapshot.errorText) : QJsonValue());
    return data;
}

// The host's start of a remote desktop session as it goes: when the engine holds the call (or the
// start ended before it did) and when the start is over, with what failed.
struct HostStart
{
    // Completed from the engine's callback, or at the end of the start if the callback never ran.
    Completer<bool> holding;
    Completer<bool> done;
    // Set before either completer is completed by the end of the start, so whoever wakes from one
    // can rely on it; null means no failure so far.
    std::exception_ptr failure;
};

// Runs detached next to acceptCall, so it takes its arguments by value and keeps exceptions in the
// shared state instead of letting them out.
QCoro::Task<> startHosting(std::shared_ptr<ChatContext> context, ActiveCallSession call,
                           std::shared_ptr<HostStart> start)
{
    try {
        auto hosting = context->remoteDesktop().acceptAsHost(call.callId, call.iceServers, call.peerTitle,
                                                             call.peerUin, [start] { start->holding.complete(true); });
        co_await std::move(hosting);
    } catch (...) {
        start->failure = std::current_exception();
    }
    // Reached on success and on failure alike, so acceptCall can't be left waiting. It doesn't
    // look at the value but at the failure.
    start->holding.complete(false);
    start->done.complete(true);
}

} // namespace

CallController::CallController(std::shared_ptr<ChatContext> context, Parts parts)
    : _context(std::move(context)), _parts(std::move(parts))
{}

// The handlers hold the controller weakly, so the dispatcher doesn't keep it alive, and a push
// after its end does nothing. Each one locks it before the first wait and holds it in its own
// frame from then on. The controller must already be owned by a shared pointer when this is
// called.
void CallController::registerWith(PushDispatcher &dispatcher)
{
    std::weak_ptr<CallController> weak = weak_from_this();
    PushHandlers &handlers = dispatcher.handlers();
    handlers.callEvent = [weak](CallEvent event) -> QCoro::Task<> {
        if (const auto self = weak.lock()) {
            co_await self->handleCallEvent(std::move(event));
        }
    };
    handlers.callSignal = [weak](CallSignalEvent signal) -> QCoro::Task<> {
        if (const auto self = weak.lock()) {
            co_await self->handleCallSignal(std::move(signal));
        }
    };
    handlers.voiceTransport = [weak](std::optional<VoiceCallTransportSnapshot> snapshot) -> QCoro::Task<> {
        if (const auto self = weak.lock()) {
            self->handleTransportSnapshot(snapshot);
        }
        // Makes the lambda a coroutine, as the handler type asks for, though a transport report is
        // handled without waiting.
        co_return;
    };
}

// ---- events, signals, transport reports ----

QCoro::Task<> CallController::handleCallEvent(CallEvent event)
{
    const auto self = shared_from_this();
    qCInfo(logCall).noquote() << logLine(QStringLiteral("callEvent"),
                                         {{QStringLiteral("type"), event.eventType},
                                          {QStringLiteral("call"), event.callId},
                                          {QStringLiteral("conv"), event.conversationId},
                                          {QStringLiteral("peer"), event.peerUin},
                                          {QStringLiteral("actor"), event.actorUin},
                                          {QStringLiteral("ice"), int(event.iceServers.size())}});
    OrderedJsonObject data;
    data.insert(u"eventType", event.eventType);
    // JSON numbers are doubles, which hold whole numbers exactly up to 2^53.
    data.insert(u"conversationId", double(event.conversationId));
    data.insert(u"peerUin", double(event.peerUin));
    data.insert(u"actorUin", double(event.actorUin));
    data.insert(u"mediaType", int(event.mediaType));
    data.insert(u"iceServerCount", int(event.iceServers.size()));
    _parts.diagnostics->record(QStringLiteral("call_event"), event.callId, data);
    // Taken at arrival: the events of all calls are handled in the order they came.
    const KeyedAsyncMutex::Lock turn = co_await _eventTurns.lock(QString());
    // The lock lives in this frame, so the next event starts only when this one is completely
    // handled, its history row and engine work included.
    co_await _handleEventInTurn(std::move(event));
}

// Leaves early for a dropped call or one the privacy setting hides; what remains goes to the
// handler for its kind of media.
QCoro::Task<> CallController::_handleEventInTurn(CallEvent event)
{
    const auto self = shared_from_this();
    const auto context = _context;
    // The event may have waited long for its turn, and the account may be closed by now.
    if (context->isDisposed()) {
        co_return;
    }
    // A call once refused by the privacy setting stays silent: its later events end here before
    // they touch the store or the screen.
    if (_parts.keeper->isDropped(event.callId)) {
        co_return;
    }
    const QString peerUin = QString::number(event.peerUin);
    // Comes before the split by media, as both handlers need the peer's title.
    const QString peerTitle = co_await _ensureConversationSnapshot(event.conversationId, peerUin);
    if (context->isDisposed()) {
        co_return;
    }
    // The order of the operands matters: the check can drop the call and send a reject, so it must
    // not run for events of another type.
    if (event.eventType == 2 && co_await _applyIncomingPrivacy(event.callId, peerUin)) {
        co_return;
    }
    // Placed after the privacy check, so that a blocked contact can't get through with a remote
    // desktop request either.
    if (event.mediaType == CallMediaType::remoteDesktop) {
        co_await _parts.remoteDesktop->handleEvent(std::move(event), peerTitle);
        co_return;
    }
    co_await _handleVoiceEvent(std::move(event), peerTitle);
}

// Shows the event's call, writes its history row and then drives the voice engine by the new
// state. An event for a second call never reaches the engine while the first is still going on.
QCoro::Task<> CallController::_handleVoiceEvent(CallEvent event, QString peerTitle)
{
    const auto context = _context;
    const auto keeper = _parts.keeper;
    // A copy, because publishing replaces the keeper's call and the old state is still needed to
    // tell who starts the media.
    const std::optional<ActiveCallSession> previous = keeper->activeCall();
    const bool sameCall = previous && previous->callId == event.callId;
    // The route is carried over only within the same call; another call must not show the route of
    // the previous one.
    const ActiveCallSession call =
        CallEventMapping::callFromEvent(event, peerTitle, previous, sameCall ? previous->iceRoute : std::nullopt);
    // A finished call may still be on screen for its last seconds; that one doesn't hold back a
    // new call and is replaced.
    if (previous && !sameCall && !isFinishedCallState(previous->state)) {
        // Another call is running here: this one only gets its history row.
        co_await keeper->rememberHistory(call);
        co_return;
    }
    // A clearing still pending from an earlier end must not remove the call published next.
    keeper->cancelClearing();
    keeper->publish(call);
    if (isFinishedCallState(call.state)) {
        // Counted from the end event, however long its history row and the engine take.
        keeper->clearAfter(call.callId, 4s);
    }
    co_await keeper->rememberHistory(call);
    // Writing the history took time; after a disposal the engine isn't touched any more.
    if (context->isDisposed()) {
        co_return;
    }
    switch (call.state) {
    case ActiveCallState::outgoing:
    case ActiveCallState::incoming:
    case ActiveCallState::ringing:
        // Every device of the account gets the event: each takes its local media ahead of an answer.
        startDetached(context->voiceCalls().warmUp(call.mediaType), QStringLiteral("warmUp"));
        break;
    case ActiveCallState::active:
        // All devices of the account hear that the call is active, but only the one that owns its
        // media may connect.
        if (keeper->ownsMedia(call.callId, call.isOutgoing)) {
            // The side whose call was outgoing or ringing starts the media. A call going from
            // incoming to active gives false, and so does a repeated active event, as the previous
            // state is active by then.
            const bool initiator = sameCall
                && (previous->state == ActiveCallState::outgoing || previous->state == ActiveCallState::ringing);
            co_await _attachMedia(call, initiator);
        } else {
            qCInfo(logCall).noquote() << logLine(QStringLiteral("skipAttachCall passive_device"),
                                                 {{QStringLiteral("call"), call.callId},
                                                  {QStringLiteral("outgoing"), call.isOutgoing},
                                                  {QStringLiteral("peer"), call.peerUin}});
            // This device warmed up when the call came in, but the conversation runs elsewhere, so
            // its engine is told to end.
            co_await context->voiceCalls().endCall();
        }
        break;
    case ActiveCallState::rejected:
    case ActiveCallState::ended:
    case ActiveCallState::missed:
        // Given up before the wait for the engine, so signals that arrive during it are no longer
        // taken as this device's own.
        keeper->clearOwnership(call.callId);
        co_await context->voiceCalls().endCall();
        break;
    }
}

// Connects the engine to the call. A failure isn't passed on but shown on the active call, which
// stays in its state with a failed transport.
QCoro::Task<> CallController::_attachMedia(ActiveCallSession call, bool initiator)
{
    const auto context = _context;
    const auto keeper = _parts.keeper;
    std::exception_ptr failure;
    try {
        co_await context->voiceCalls().attachCall(call.callId, call.iceServers, initiator, call.mediaType);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    qCWarning(logCall).noquote() << QStringLiteral("attachCall failed: ") + logText(describeException(failure));
    const std::optional<ActiveCallSession> &active = keeper->activeCall();
    // The attempt may fail late, when its call is over and another one is shown; that call must
    // not get the error.
    if (context->isDisposed() || !active || active->callId != call.callId) {
        co_return;
    }
    const auto [code, text] = setupFailure(failure);
    ActiveCallChange change;
    change.transportState = VoiceCallTransportState::failed;
    change.errorCode = code;
    change.errorText = text;
    // Nothing waits between reading the active call and publishing, so the reference into the
    // keeper still holds the call checked above.
    keeper->publish(active->copyWith(change));
}

// Tries the remote desktop session first, then drops signals this device has no part in, and
// leaves the rest to the voice engine. It takes no turn, so a signal can be handled while an event
// is still waiting.
QCoro::Task<> CallController::handleCallSignal(CallSignalEvent signal)
{
    const auto self = shared_from_this();
    const auto context = _context;
    qCInfo(logCall).noquote() << logLine(QStringLiteral("callSignal"),
                                         {{QStringLiteral("type"), int(signal.signalType)},
                                          {QStringLiteral("call"), signal.callId},
                                          {QStringLiteral("conv"), signal.conversationId},
                                          {QStringLiteral("actor"), signal.actorUin}});
    OrderedJsonObject data;
    data.insert(u"signalType", int(signal.signalType));
    data.insert(u"conversationId", double(signal.conversationId));
    data.insert(u"actorUin", double(signal.actorUin));
    // Only the presence of the session description and the candidate is recorded, not their
    // contents.
    data.insert(u"hasSdp", signal.sdp.has_value() && !signal.sdp->isEmpty());
    data.insert(u"hasCandidate", signal.candidate.has_value() && !signal.candidate->isEmpty());
    _parts.diagnostics->record(QStringLiteral("call_signal_event"), signal.callId, data);

    const std::optional<RdSessionSnapshot> session = context->remoteDesktop().currentSnapshot();
    // An ended session no longer takes signals, even when the call id matches.
    if (session && session->callId == signal.callId && session->state != RdSessionState::ended) {
        co_await context->remoteDesktop().handleRemoteSignal(signal.signalType, signal.sdp, signal.candidate,
                                                             signal.sdpMid, signal.sdpMLineIndex);
        co_return;
    }
    const std::optional<ActiveCallSession> &active = _parts.keeper->activeCall();
    // Another device of the account holds the media; answering its signals from here would mix two
    // connections in one call.
    if (active && active->callId == signal.callId && !_parts.keeper->ownsMedia(active->callId, active->isOutgoing)) {
        qCInfo(logCall).noquote() << logLine(
            QStringLiteral("ignoreCallSignal passive_device"),
            {{QStringLiteral("call"), signal.callId}, {QStringLiteral("signal"), int(signal.signalType)}});
        co_return;
    }
    // Also reached when no call is active or the signal belongs to another one; the engine gets it
    // with its call id and decides.
    co_await context->voiceCalls().handleRemoteSignal(std::move(signal));
}

// Copies what the engine reports onto the active call. No report, or one about another call,
// counts as a reset: the transport goes idle and the route and error are cleared, while muting and
// speaker keep their last values.
void CallController::handleTransportSnapshot(const std::optional<VoiceCallTransportSnapshot> &snapshot)
{
    const std::optional<ActiveCallSession> &active = _parts.keeper->activeCall();
    if (!active) {
        return;
    }
    ActiveCallChange change;
    if (snapshot && snapshot->callId == active->callId) {
        _parts.diagnostics->record(QStringLiteral("voice_transport_snapshot"), active->callId,
                                   transportData(*snapshot));
        change.transportState = snapshot->state;
        change.isMuted = snapshot->isMuted;
        change.speakerOn = snapshot->speakerOn;
        change.hasRemoteAudio = snapshot->hasRemoteAudio;
        // A report without a route or an error leaves the earlier one in place; only the reset
        // below clears them.
        change.iceRoute = snapshot->iceRoute;
        change.errorCode = snapshot->errorCode;
        change.errorText = snapshot->errorText;
    } else {
        _parts.diagnostics->record(QStringLiteral("voice_transport_reset"), active->callId);
        change.transportState = VoiceCallTransportState::idle;
        change.hasRemoteAudio = false;
        change.clearIceRoute = true;
        change.clearErrorText = true;
    }
    _parts.keeper->publish(active->copyWith(change));
}

// ---- privacy and the peer's conversation ----

QCoro::Task<bool> CallController::_applyIncomingPrivacy(QString callId, QString peerUin)
{
    // Answers true when the call must stay hidden here, which makes the caller stop handling the
    // event. The setting is looked up for the peer, in memory first and then in the settings
    // store.
    const auto context = _context;
    const auto keeper = _parts.keeper;
    const ContactCallPrivacy policy = contactCallPrivacyForUin(peerUin);
    if (policy == ContactCallPrivacy::allow) {
        co_return false;
    }
    // Remembered so that the call's later events stay silent here.
    keeper->drop(callId);
    // A blocked contact's call is rejected at the server. An invisible one gets no answer at all,
    // so the caller isn't told anything from here.
    if (policy == ContactCallPrivacy::blocked) {
        try {
            // A reject that fails is only logged: the call is dropped already and stays silent on
            // this device either way.
            co_await _sendAction(CallAction::reject, callId);
        } catch (...) {
            qCInfo(logCall).noquote() << logLine(
                QStringLiteral("rejectBlockedCall failed"),
                {{QStringLiteral("call"), callId},
                 {QStringLiteral("error"), describeException(std::current_exception())}});
        }
    }
    co_return true;
}

// Returns the title to show for the peer and makes sure a conversation row exists, so a call from
// someone never written to appears in the lists as well.
QCoro::Task<QString> CallController::_ensureConversationSnapshot(qint64 conversationId, QString peerUin)
{
    const auto context = _context;
    MessageStore &store = context->store();
    if (const std::optional<LocalConversation> conversation = co_await store.getConversation(conversationId)) {
        // A stored row wins: its title, else its peer, else the UIN from the event. A row without
        // title and with peer 1001 gives "1001".
        co_return conversation->title().value_or(conversation->peerUin().value_or(peerUin));
    }
    // Without a row, the contact's display name is used, or the plain UIN for someone who isn't a
    // contact.
    const std::optional<LocalContact> contact = co_await store.getContact(peerUin);
    const QString title = contact ? contact->displayName() : peerUin;
    // The title is still good to return, but nothing may be written any more; callers check for
    // the disposal themselves.
    if (context->isDisposed()) {
        co_return title;
    }
    ConversationUpsert upsert;
    upsert.peerUin = peerUin;
    upsert.isBot = contact && contact->isBot();
    co_await store.upsertConversation(conversationId, title, 0, upsert);
    context->announceConversations();
    co_return title;
}

// ---- operations ----

QCoro::Task<CallActionResult> CallController::_sendAction(CallAction action, QString callId)
{
    // Captures by value and stays in this frame until the queue is done with it.
    const RequestQueue::Action<CallActionResult> send = [action, callId](ClientPtr client) {
        return CallRequests::callAction(*client, action, callId);
    };
    co_return co_await _parts.queue->run(send);
}

// The server creates the call and its id, so nothing is shown before it answers; a refusal leaves
// the screen untouched. Events of the new call can arrive while this still runs, as it takes no
// turn.
QCoro::Task<CallStartResult> CallController::startCall(qint64 conversationId, CallMediaType mediaType)
{
    const auto self = shared_from_this();
    const auto context = _context;
    const auto keeper = _parts.keeper;
    context->ensureActive();
    qCInfo(logCall).noquote() << logLine(
        QStringLiteral("startCall request"),
        {{QStringLiteral("conv"), conversationId}, {QStringLiteral("media"), int(mediaType)}, context->uinField()});
    const RequestQueue::Action<CallStartResult> send = [conversationId, mediaType](ClientPtr client) {
        return CallRequests::startCall(*client, conversationId, mediaType);
    };
    const CallStartResult result = co_await _parts.queue->run(send);
    // Marked right after the answer and before the next wait, so an event coming in during the
    // title lookup finds the call owned by this device.
    keeper->markStarted(result.callId);
    const QString peerUin = QString::number(result.peerUin);
    qCInfo(logCall).noquote() << logLine(QStringLiteral("primeOutgoingCall"),
                                         {{QStringLiteral("call"), result.callId},
                                          {QStringLiteral("conv"), result.conversationId},
                                          {QStringLiteral("peer"), peerUin},
                                          {QStringLiteral("media"), int(result.mediaType)}});
    const QString title = co_await _ensureConversationSnapshot(result.conversationId, peerUin);
    context->ensureActive();
    const std::optional<ActiveCallSession> &current = keeper->activeCall();
    if (current && current->callId == result.callId) {
        // An event of this call (its ringing) came in while the title was looked up: it is newer.
        co_return result;
    }
    ActiveCallSession call;
    call.callId = result.callId;
    call.conversationId = result.conversationId;
    call.peerUin = peerUin;
    call.peerTitle = title;
    call.mediaType = result.mediaType;
    call.isOutgoing = true;
    call.state = ActiveCallState::outgoing;
    // The server's start time, not the local clock.
    call.updatedAt = result.startedAt;
    keeper->cancelClearing();
    keeper->publish(call);
    co_await keeper->rememberHistory(call);
    co_return result;
}

// Starts an ordinary call of the remote desktop kind, which also publishes it, and then lets the
// desktop engine wait for the host's answer.
QCoro::Task<CallStartResult> CallController::startRemoteDesktop(qint64 conversationId)
{
    const auto self = shared_from_this();
    const CallStartResult result = co_await startCall(conversationId, CallMediaType::remoteDesktop);
    const QString peerUin = QString::number(result.peerUin);
    // Usually just a read, as startCall made sure of the row.
    const QString title = co_await _ensureConversationSnapshot(result.conversationId, peerUin);
    _context->ensureActive();
    co_await _context->remoteDesktop().beginOutgoingRequest(result.callId, title, peerUin);
    co_return result;
}

// Accepts in a fixed order: start hosting if this is a desktop call, mark the call as accepted
// here, send the accept, and wait for the capture. Each failure undoes what came before it and is
// thrown to the caller. A voice call takes only the two middle steps; its media follows with the
// active event.
QCoro::Task<CallActionResult> CallController::acceptCall(QString callId)
{
    const auto self = shared_from_this();
    const auto context = _context;
    const auto keeper = _parts.keeper;
    context->ensureActive();
    // A copy, as the call may change during the waits below and the host start needs its servers
    // and peer.
    const std::optional<ActiveCallSession> active = keeper->activeCall();
    const bool hostsDesktop = active && active->callId == callId && active->mediaType == CallMediaType::remoteDesktop;
    // Shared with the detached start, which may outlive this frame if the accept fails.
    const auto hosting = std::make_shared<HostStart>();
    if (hostsDesktop) {
        // The accept goes out as soon as the engine holds the call, not once the capture runs: the
        // viewer builds its connection and offers meanwhile, and the engine keeps the offer until
        // the capture is ready. A start that fails before that is not accepted at all.
        startDetached(startHosting(context, *active, hosting), QStringLiteral("call.startHosting"));
        co_await hosting->holding;
        // Still null when the engine holds the call and its start goes on. If it is set, no accept
        // was sent and nothing was marked, so there is nothing to undo.
        if (hosting->failure) {
            std::rethrow_exception(hosting->failure);
        }
    }
    // Before the request: the server's active event comes only after the accept.
    keeper->markAccepted(callId);
    // Kept for after the handler, because the cleanup has to wait for the desktop engine and C++
    // allows no co_await inside a handler.
    std::exception_ptr failure;
    CallActionResult result;
    try {
        result = co_await _sendAction(CallAction::accept, callId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Without this the device would count as the owner of a call it never accepted, and would
        // connect when another device answers it.
        keeper->forgetAccepted(callId);
        if (hostsDesktop) {
            // Waits for the start inside: the session's steps run one at a time.
            co_await context->remoteDesktop().endSession(false);
        }
        std::rethrow_exception(failure);
    }
    if (hostsDesktop) {
        // Only now does the caller learn of success, once the start is over and not just under
        // way.
        co_await hosting->done;
        if (hosting->failure) {
            // Accepted with nothing to share: the viewer would wait for a screen that never comes.
            co_await _finishCall(callId, CallAction::hangUp, EngineStop::stop);
            std::rethrow_exception(hosting->failure);
        }
    }
    co_return result;
}

QCoro::Task<CallActionResult> CallController::rejectCall(QString callId)
{
    return _finishCall(std::move(callId), CallAction::reject, EngineStop::stop);
}

QCoro::Task<CallActionResult> CallController::hangupCall(QString callId)
{
    return _finishCall(std::move(callId), CallAction::hangUp, EngineStop::stop);
}

// For a session whose engine is ending by itself: only the server and the local state still have
// to follow. The server's result isn't passed on.
QCoro::Task<> CallController::hangupEndedSession(QString callId)
{
    // The engine waits for this inside its own end: ending it again from here would wait for itself.
    co_await _finishCall(std::move(callId), CallAction::hangUp, EngineStop::stoppedAlready);
}

// Asks the server to reject or hang up, then closes the call here. A call the server no longer
// knows counts as finished, so the user isn't stuck with it on screen; with any other error the
// call stays open and the caller gets the exception.
QCoro::Task<CallActionResult> CallController::_finishCall(QString callId, CallAction action, EngineStop engine)
{
    const auto self = shared_from_this();
    _context->ensureActive();
    CallActionResult result;
    std::exception_ptr failure;
    try {
        result = co_await _sendAction(action, callId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!isCallNotFoundError(failure)) {
            std::rethrow_exception(failure);
        }
        // The server gave no time in this case, so the local clock stands in for the history row.
        result.at = Clock::instance().now();
    }
    const ActiveCallState state = action == CallAction::reject ? ActiveCallState::rejected : ActiveCallState::ended;
    co_await _closeLocally(callId, state, result.at, engine);
    co_return result;
}

// Does nothing when the call isn't the active one, for example when another call took its place
// during the request.
QCoro::Task<> CallController::_closeLocally(QString callId, ActiveCallState state, QDateTime at, EngineStop engine)
{
    const auto context = _context;
    const auto keeper = _parts.keeper;
    const std::optional<ActiveCallSession> active = keeper->activeCall();
    if (!active || active->callId != callId || context->isDisposed()) {
        co_return;
    }
    // An end event from the server may have set a clearing already; this close sets its own at the
    // end.
    keeper->cancelClearing();
    keeper->clearOwnership(callId);
    // The transport isn't set here, which means idle in the copy, as fits a closed call.
    ActiveCallChange change;
    change.state = state;
    change.updatedAt = at;
    change.hasRemoteAudio = false;
    change.clearIceRoute = true;
    change.clearErrorText = true;
    const ActiveCallSession closed = active->copyWith(change);
    keeper->publish(closed);
    // Written before the engine is stopped, so a slow or failing stop can't cost the history its
    // entry.
    co_await keeper->rememberHistory(closed);
    // The call's kind decides which engine to stop; with an engine that has stopped already, both
    // branches are passed over.
    if (engine == EngineStop::stop && closed.mediaType == CallMediaType::remoteDesktop) {
        co_await context->remoteDesktop().endSession(false);
    } else if (engine == EngineStop::stop) {
        co_await context->voiceCalls().endCall();
    }
    // A call that came in or was started while the history row and the engine were busy is not
    // this one's to clear (nor is the clearing of that call's own end).
    const std::optional<ActiveCallSession> &now = keeper->activeCall();
    if (!context->isDisposed() && now && now->callId == callId) {
        // One second is enough when the user ended the call here; an end that arrives as a voice
        // event stays on screen for four.
        keeper->clearAfter(callId, 1s);
    }
}

// Tells only the engine. The active call shows the change once the engine reports it to
// handleTransportSnapshot, so screen and engine can't disagree for long.
QCoro::Task<> CallController::setCallMuted(bool muted)
{
    _context->ensureActive();
    return _context->voiceCalls().setMuted(muted);
}

// Takes the same way as muting: the engine's report updates the active call.
QCoro::Task<> CallController::setSpeakerOn(bool on)
{
    _context->ensureActive();
    return _context->voiceCalls().setSpeakerOn(on);
}

bool CallController::hasRemoteCallVideo() const
{
    return _context->voiceCalls().hasRemoteVideo();
}

VideoRenderer *CallController::localVideoRenderer() const
{
    return _context->voiceCalls().localVideoRenderer();
}

VideoRenderer *CallController::remoteVideoRenderer() const
{
    return _context->voiceCalls().remoteVideoRenderer();
}

// Not a coroutine: the check runs in the call itself, and the store's task is handed on as it is.
QCoro::Task<QList<LocalCallHistoryEntry>> CallController::getCallHistory(int limit)
{
    _context->ensureActive();
    return _context->store().getCallHistory(limit);
}

QCoro::Task<> CallController::deleteCallHistoryEntry(QString callId)
{
    // Only this local pointer is used after the wait, so the controller itself needn't be kept
    // alive.
    const auto context = _context;
    context->ensureActive();
    co_await context->store().deleteCallHistoryEntry(std::move(callId));
    context->announceCallHistory();
}

// The server is told first, then memory, then the settings store. If the request fails, the old
// setting stays in force on this device too.
QCoro::Task<> CallController::setContactCallPrivacy(QString uin, ContactCallPrivacy privacy)
{
    const auto self = shared_from_this();
    const auto context = _context;
    context->ensureActive();
    bool parsed = false;
    const qint64 uinNumber = uin.toLongLong(&parsed);
    // Checked before anything is sent or changed; a UIN such as "12a" ends here.
    if (!parsed) {
        throw FormatException(QStringLiteral("Not a UIN: ") + uin);
    }
    const int policy = policyByte(privacy);
    const RequestQueue::Action<void> send = [policy, uinNumber](ClientPtr client) {
        return ContactRequests::setCallPrivacyPolicy(*client, policy, uinNumber);
    };
    co_await _parts.queue->run(send);
    // Memory holds only the restrictions. A contact that is allowed has no entry, and the lookup
    // then asks the settings store, which is why that one is written for allow as well.
    if (privacy == ContactCallPrivacy::allow) {
        context->callPrivacy.remove(uin);
    } else {
        context->callPrivacy.insert(uin, privacy);
    }
    co_await ContactCallPrivacyStore::instance().setPolicy(uin, privacy);
    // Contacts and call history are both refreshed after a change of the setting.
    context->announceContacts();
    context->announceCallHistory();
}

// Memory comes first, so a new restriction counts as soon as it is set, even while the settings
// store is still being written.
ContactCallPrivacy CallController::contactCallPrivacyForUin(const QString &uin) const
{
    const auto cached = _context->callPrivacy.constFind(uin);
    if (cached != _context->callPrivacy.constEnd()) {
        return *cached;
    }
    return ContactCallPrivacyStore::instance().policyForUin(uin);
}

QCoro::Task<QString> CallController::uploadCallDiagnostics(QString callId)
{
    return _parts.diagnostics->upload(std::move(callId), activeCall());
}

// Follows a renamed contact while the call with that person is shown. An equal title isn't
// published again, which spares the screens a refresh.
void CallController::retitlePeer(QString uin, QString title)
{
    const std::optional<ActiveCallSession> &active = _parts.keeper->activeCall();
    if (!active || active->peerUin != uin || active->peerTitle == title) {
        return;
    }
    // Copied by hand, because copyWith has no way to change the peer's title.
    ActiveCallSession retitled = *active;
    retitled.peerTitle = std::move(title);
    _parts.keeper->publish(retitled);
}
