#pragma once

#include "calls/CallSignalOutbound.h"
#include "calls/VoiceCallService.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

// Joins two call (or remote desktop) engines the way the chat service and the server do: what one
// engine sends reaches the other's handleRemoteSignal on a later turn of the event loop, in order. It can drop
// the candidates of the first negotiations (a negotiation starts with an offer), hold signals back,
// or pass only relayed candidates.
class CallSignalRelay : public QObject
{
    Q_OBJECT
public:
    enum class Side { caller, callee };
    // Hands a signal to one side's engine.
    using Deliver = std::function<void(const CallSignalEvent &)>;

    // A signal as the other side's chat service hands it over.
    static CallSignalEvent eventOf(const CallSignalOutbound &signal);

    // The send-signal callback for the engine on `side`.
    VoiceCallService::SendSignal sendSignalFrom(Side side);
    // Where each side's signals go; set before the first signal.
    void join(VoiceCallService *caller, VoiceCallService *callee);
    void join(Deliver toCaller, Deliver toCallee);

    void dropCandidatesOfFirstNegotiations(int count) { _dropNegotiations = count; }
    void passOnlyRelayCandidates(bool only) { _relayOnly = only; }
    void dropCandidatesFrom(Side side) { _dropFrom = side; }
    // Signals the predicate picks wait until released; releasing sends them in order.
    void hold(std::function<bool(const CallSignalOutbound &)> predicate) { _holdWhere = std::move(predicate); }
    void releaseHeld();

    const QList<CallSignalOutbound> &sentBy(Side side) const
    {
        return side == Side::caller ? _sentByCaller : _sentByCallee;
    }
    int offersSeen() const { return _offers; }
    int candidatesDropped() const { return _dropped; }

private:
    void _route(Side from, const CallSignalOutbound &signal);
    void _deliver(Side from, const CallSignalOutbound &signal);

    Deliver _toCaller;
    Deliver _toCallee;
    QList<CallSignalOutbound> _sentByCaller;
    QList<CallSignalOutbound> _sentByCallee;
    QList<std::pair<Side, CallSignalOutbound>> _held;
    std::function<bool(const CallSignalOutbound &)> _holdWhere;
    int _dropNegotiations = 0;
    bool _relayOnly = false;
    std::optional<Side> _dropFrom;
    int _offers = 0;
    int _dropped = 0;
};
