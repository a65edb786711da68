/*
 * Runs a one-to-one call from start to end: a request checks the caller, changes the call in the
 * store and returns its reply together with the event pushes for both accounts. Starting a call
 * also arms a time-out and, once the pushes are delivered, waits for a sign that the callee got
 * the event. Those two paths run outside a request, so they look the call up again by its id and
 * push straight to the connections. Accepting, ending or timing out goes through _stopRinging(),
 * which drops what both paths keep in the two hashes.
 */
#include "server/rules/CallRules.h"

#include "platform/Clock.h"
#include "protocol/CallEvent.h"
#include "protocol/CallSignalEvent.h"
#include "protocol/FrameType.h"
#include "protocol/TlvValue.h"
#include "server/PushEncoder.h"
#include "server/ReplyEncoder.h"
#include "server/ServerConnection.h"
#include "server/ServerRefusal.h"
#include "server/ServerStore.h"

namespace devserver {

namespace {

// Call event types.
constexpr int outgoing = 1;
constexpr int incoming = 2;
constexpr int ringing = 3;
constexpr int active = 4;
constexpr int rejected = 5;
constexpr int ended = 6;
constexpr int missed = 7;

// Call signal types, numbered apart from the event types above: 1 is outgoing there and offer
// here.
constexpr int offer = 1;
constexpr int answer = 2;
constexpr int iceCandidate = 3;

} // namespace

ServerCall &CallRules::_call(const Caller &caller, const QString &callId)
{
    // An unknown call and a call between other people get the same refusal, so an outsider does
    // not learn that the id exists. The reference leads into the store, and callAction() changes
    // the call through it.
    ServerCall *call = _store.calls().find(callId);
    if (!call || !call->involves(caller.uin)) {
        throw ServerRefusal::notFound(QStringLiteral("Call not found."));
    }
    return *call;
}

QList<ServerPush> CallRules::_eventPushes(const Caller &caller, const ServerCall &call, int callerEvent, int calleeEvent,
                                          const QDateTime &at, bool toActingDevice) const
{
    // By default the acting device is left out, as its reply already tells it the outcome; with no
    // exception the event reaches it as well. Both events name the acting account, but each
    // carries the opposite side as its peer.
    const std::optional<QString> except = toActingDevice ? std::nullopt : std::optional<QString>(caller.deviceId);
    const QList<CallIceServer> &iceServers = _store.callSettings().iceServers;
    const CallEvent toCaller{call.callId, call.conversationId, call.calleeUin, CallMediaType(call.mediaType), callerEvent, caller.uin, at, iceServers};
    const CallEvent toCallee{call.callId, call.conversationId, call.callerUin, CallMediaType(call.mediaType), calleeEvent, caller.uin, at, iceServers};
    return {ServerPush::toAccounts(FrameType::callEvent, PushEncoder::callEvent(toCaller), {call.callerUin}, except),
            ServerPush::toAccounts(FrameType::callEvent, PushEncoder::callEvent(toCallee), {call.calleeUin}, except)};
}

RequestOutcome CallRules::startCall(const Caller &caller, qint64 conversationId, int mediaType)
{
    if (mediaType < 1 || mediaType > 3) {
        throw ServerRefusal::malformed(QStringLiteral("Unknown call media type %1.").arg(mediaType));
    }
    const ServerConversation &conversation = _store.conversations().requireReadable(conversationId, caller.uin);
    const auto peer = conversation.peerOf(caller.uin);
    // A conversation may have no single peer, or the caller as its own peer; neither can be
    // called.
    if (!peer || *peer == caller.uin) {
        throw ServerRefusal::permissionDenied(QStringLiteral("Calls take place in private conversations with another person."));
    }
    if (_store.calls().isBusy(caller.uin)) {
        throw ServerRefusal::conflict(QStringLiteral("You are already in another call."));
    }
    if (_store.calls().isBusy(*peer)) {
        throw ServerRefusal::conflict(QStringLiteral("The other user is already in another call."));
    }
    ServerCall call;
    call.conversationId = conversationId;
    call.callerUin = caller.uin;
    call.callerDevice = caller.deviceId;
    call.calleeUin = *peer;
    call.mediaType = mediaType;
    call.startedAt = Clock::instance().now();
    const ServerCall &started = _store.calls().start(call);
    _armRingTimeout(started.callId);
    // The starting device learns of the call from this reply, the caller's other devices from the
    // outgoing event and the callee's from the incoming one.
    RequestOutcome outcome =
        RequestOutcome::replied({{2, ReplyEncoder::text(started.callId)}, {3, ReplyEncoder::id(conversationId)},
                                 {4, ReplyEncoder::id(*peer)}, {5, ReplyEncoder::byte(mediaType)},
                                 {6, TlvValue::time(started.startedAt)}},
                                _eventPushes(caller, started, outgoing, incoming, started.startedAt));
    // The id is copied because this runs later, when the call may already be answered or over;
    // _ringOnceReceived() checks for that.
    outcome.afterDelivery = [this, callId = started.callId] { _ringOnceReceived(callId); };
    return outcome;
}

RequestOutcome CallRules::callAction(const Caller &caller, int action, const QString &callId)
{
    if (action < accept || action > hangUp) {
        throw ServerRefusal::malformed(QStringLiteral("Unknown call action %1.").arg(action));
    }
    ServerCall &call = _call(caller, callId);
    const QDateTime at = Clock::instance().now();
    QList<ServerPush> pushes;
    if (action == accept) {
        // When two devices of the callee accept, the first wins and the second is refused here,
        // because the call is active by then.
        if (caller.uin != call.calleeUin || call.isActive()) {
            throw ServerRefusal::permissionDenied();
        }
        // sendCallSignal() compares against this device, so the callee's other devices cannot send
        // signals for the call.
        call.calleeDevice = caller.deviceId;
        pushes = _eventPushes(caller, call, active, active, at, true);
        _stopRinging(callId);
    } else {
        // An active call finishes as ended, whether the action is reject or hangUp. While it
        // rings, hangUp from the callee gives rejected (5) and from the caller missed (7), whereas
        // reject gives rejected from either side.
        int event = ended;
        if (!call.isActive()) {
            // A ringing call: turned down by the callee, or given up on by the caller.
            event = action == reject || caller.uin == call.calleeUin ? rejected : missed;
        }
        // The pushes read the call, so they are built before end(); nothing after that touches the
        // reference.
        pushes = _eventPushes(caller, call, event, event, at);
        _store.calls().end(callId);
        _stopRinging(callId);
    }
    return RequestOutcome::replied({{2, ReplyEncoder::text(callId)}, {3, ReplyEncoder::byte(action)}, {4, TlvValue::time(at)}},
                                   pushes);
}

RequestOutcome CallRules::sendCallSignal(const Caller &caller, const QString &callId, int signalType,
                                         const CallSignalPayload &payload)
{
    const ServerCall &call = _call(caller, callId);
    // The caller's side is tied to the device that started the call, which may send signals while
    // it still rings. The callee's side has no recorded device until callAction() accepts.
    const bool mediaDevice = caller.uin == call.callerUin ? caller.deviceId == call.callerDevice
                                                          : call.calleeDevice == caller.deviceId;
    if (!mediaDevice) {
        throw ServerRefusal::permissionDenied(QStringLiteral("This device does not carry the call."));
    }
    // An offer or answer needs its SDP and a candidate its candidate text. An unknown type counts
    // as incomplete, so the cast to CallSignalType below sees just these three values.
    const bool complete = (signalType == offer || signalType == answer) ? payload.sdp.has_value()
                        : signalType == iceCandidate                    ? payload.candidate.has_value()
                                                                        : false;
    if (!complete) {
        throw ServerRefusal::malformed(QStringLiteral("Incomplete call signal of type %1.").arg(signalType));
    }
    const QDateTime at = Clock::instance().now();
    const CallSignalEvent event{callId, call.conversationId, CallSignalType(signalType), caller.uin,
                                payload.sdp, payload.candidate, payload.sdpMid, payload.sdpMLineIndex};
    return RequestOutcome::replied({{2, ReplyEncoder::text(callId)}, {3, ReplyEncoder::byte(signalType)}, {4, TlvValue::time(at)}},
                                   {ServerPush::toAccounts(FrameType::callSignal, PushEncoder::callSignal(event, at),
                                                           {call.otherParty(caller.uin)})});
}

void CallRules::_armRingTimeout(const QString &callId)
{
    _ringTimeouts.insert(callId, Clock::instance().schedule(_store.callSettings().ringTime,
                                                            [this, callId] { _ringTimedOut(callId); }));
}

void CallRules::_ringTimedOut(const QString &callId)
{
    _stopRinging(callId);
    const ServerCall *call = _store.calls().find(callId);
    // The call may have been answered or ended before the timer fired, and an active call must not
    // be closed as missed.
    if (!call || call->isActive()) {
        return;
    }
    const QDateTime at = Clock::instance().now();
    const CallMediaType media = CallMediaType(call->mediaType);
    // Nobody acted here, so both events name the callee, who did not answer, as the acting
    // account. They carry no ICE servers, since no media will follow.
    const CallEvent toCaller{callId, call->conversationId, call->calleeUin, media, missed, call->calleeUin, at, {}};
    const CallEvent toCallee{callId, call->conversationId, call->callerUin, media, missed, call->calleeUin, at, {}};
    // The account numbers are copied because the call pointer must not be used after end().
    const qint64 callerUin = call->callerUin;
    const qint64 calleeUin = call->calleeUin;
    _store.calls().end(callId);
    _store.connections().pushToAccount(callerUin, FrameType::callEvent, PushEncoder::callEvent(toCaller));
    _store.connections().pushToAccount(calleeUin, FrameType::callEvent, PushEncoder::callEvent(toCallee));
}

void CallRules::_ringOnceReceived(const QString &callId)
{
    const ServerCall *call = _store.calls().find(callId);
    if (!call || call->isActive()) {
        return;
    }
    // The watch is the context object of the connections made below, so destroying it cuts them.
    // If the callee has no connection, the watch stays idle and the call waits for its time-out
    // without a ringing event.
    const auto watch = std::make_shared<QObject>();
    for (ServerConnection *connection : _store.connectionsOf(call->calleeUin)) {
        // A ping answers in order: its pong says everything written before it was read.
        const QByteArray marker = connection->sendMarkerPing();
        QObject::connect(connection, &ServerConnection::frameReceived, watch.get(),
                         [this, connection, marker, callId](quint8 type) {
                             if (type == FrameType::pong && connection->hasPong(marker)) {
                                 _ring(callId);
                             }
                         });
    }
    _receiptWatches.insert(callId, watch);
}

// Reached from the first matching pong. Taking the watch out of the hash makes this a one-time
// step: it dies on return and cuts the other devices' connections, and a further pong would find
// no watch and stop at the check.
void CallRules::_ring(const QString &callId)
{
    // Deleting the watch from within one of its own slots must wait for the slot to return.
    const std::shared_ptr<QObject> watch = _receiptWatches.take(callId);
    const ServerCall *call = _store.calls().find(callId);
    if (!watch || !call || call->isActive()) {
        return;
    }
    const CallEvent toCaller{callId, call->conversationId, call->calleeUin, CallMediaType(call->mediaType), ringing,
                             call->callerUin, Clock::instance().now(), _store.callSettings().iceServers};
    _store.connections().pushToAccount(call->callerUin, FrameType::callEvent, PushEncoder::callEvent(toCaller));
}

void CallRules::_stopRinging(const QString &callId)
{
    // Removing a missing entry does nothing, so this is fine after _ring() has already taken the
    // watch.
    _ringTimeouts.remove(callId);
    _receiptWatches.remove(callId);
}

} // namespace devserver
