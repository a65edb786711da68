#include "support/CallSignalRelay.h"

#include "calls/VoiceCallIcePolicy.h"
#include "platform/AsyncTask.h"

#include <QTimer>

VoiceCallService::SendSignal CallSignalRelay::sendSignalFrom(Side side)
{
    return [this, side](CallSignalOutbound signal) -> QCoro::Task<> {
        _route(side, signal);
        co_return;
    };
}

void CallSignalRelay::join(VoiceCallService *caller, VoiceCallService *callee)
{
    const auto to = [](QPointer<VoiceCallService> engine) -> Deliver {
        return [engine](const CallSignalEvent &event) {
            if (engine) {
                startDetached(engine->handleRemoteSignal(event), QStringLiteral("relay.deliver"));
            }
        };
    };
    join(to(caller), to(callee));
}

void CallSignalRelay::join(Deliver toCaller, Deliver toCallee)
{
    _toCaller = std::move(toCaller);
    _toCallee = std::move(toCallee);
}

void CallSignalRelay::_route(Side from, const CallSignalOutbound &signal)
{
    (from == Side::caller ? _sentByCaller : _sentByCallee).append(signal);
    if (signal.signalType == CallSignalType::offer) {
        ++_offers;
    }
    if (signal.signalType == CallSignalType::iceCandidate) {
        const bool relayed = VoiceCallIcePolicy::isRelayCandidate(signal.candidate.value_or(QString()));
        if (_offers <= _dropNegotiations || (_relayOnly && !relayed) || _dropFrom == from) {
            ++_dropped;
            return;
        }
    }
    if (_holdWhere && _holdWhere(signal)) {
        _held.append({from, signal});
        return;
    }
    _deliver(from, signal);
}

void CallSignalRelay::releaseHeld()
{
    _holdWhere = nullptr;
    for (const auto &[from, signal] : std::exchange(_held, {})) {
        _deliver(from, signal);
    }
}

CallSignalEvent CallSignalRelay::eventOf(const CallSignalOutbound &signal)
{
    CallSignalEvent event;
    event.callId = signal.callId;
    event.signalType = signal.signalType;
    event.sdp = signal.sdp;
    event.candidate = signal.candidate;
    event.sdpMid = signal.sdpMid;
    event.sdpMLineIndex = signal.sdpMLineIndex;
    return event;
}

void CallSignalRelay::_deliver(Side from, const CallSignalOutbound &signal)
{
    const CallSignalEvent event = eventOf(signal);
    const Deliver &target = from == Side::caller ? _toCallee : _toCaller;
    QTimer::singleShot(0, this, [target, event] {
        if (target) {
            target(event);
        }
    });
}
