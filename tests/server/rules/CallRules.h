#pragma once

#include "platform/TimerHandle.h"
#include "protocol/CallMessages.h"
#include "server/Caller.h"
#include "server/RequestOutcome.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

namespace devserver {

class ServerStore;
struct ServerCall;

// One-to-one calls in private conversations. An account is in at most one call; the callee
// accepts or rejects a ringing call, either side hangs up, and signals pass only between the two
// devices that run the call's media (the one that started it and the one that accepted it). The
// caller's devices hear the call ringing once a device of the callee has received the incoming
// event; a call nobody answers within the ring time ends as missed.
class CallRules
{
public:
    static constexpr int accept = 1;
    static constexpr int reject = 2;
    static constexpr int hangUp = 3;

    explicit CallRules(ServerStore &store) : _store(store) {}

    RequestOutcome startCall(const Caller &caller, qint64 conversationId, int mediaType);
    RequestOutcome callAction(const Caller &caller, int action, const QString &callId);
    RequestOutcome sendCallSignal(const Caller &caller, const QString &callId, int signalType,
                                  const CallSignalPayload &payload);

private:
    ServerCall &_call(const Caller &caller, const QString &callId);
    // The call event as each side sees it (its peer is the other side), to both accounts; the acting
    // device gets it too when it has to act on it (an accepted call's media start on the event).
    QList<ServerPush> _eventPushes(const Caller &caller, const ServerCall &call, int callerEvent, int calleeEvent,
                                   const QDateTime &at, bool toActingDevice = false) const;

    // Arms the ring time-out of a call just started.
    void _armRingTimeout(const QString &callId);
    void _ringTimedOut(const QString &callId);
    // Once the start's pushes went out: the first of the callee's devices to answer a ping sent
    // after its incoming event has that event, and the caller's devices hear the call ring.
    void _ringOnceReceived(const QString &callId);
    void _ring(const QString &callId);
    // The call rings no more: answered, turned down, given up on or timed out.
    void _stopRinging(const QString &callId);

    ServerStore &_store;
    QHash<QString, std::shared_ptr<TimerHandle>> _ringTimeouts;
    // Per ringing call, the context of the callee devices' pending receipts.
    QHash<QString, std::shared_ptr<QObject>> _receiptWatches;
};

} // namespace devserver
