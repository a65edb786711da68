#pragma once

#include "automation/AutomationFlowContext.h"

#include <QCoroTask>

// The one-to-one voice call over a relay: the caller calls the callee, both wait until they see
// the call connected over a relay route, then the caller hangs up. The callee answers the peer's
// voice or video call; a remote desktop request from the peer is not its to answer.
class LiveTurnCallFlow
{
public:
    explicit LiveTurnCallFlow(AutomationFlowContext context) : _context(context) {}

    QCoro::Task<> run();

private:
    QCoro::Task<> _runCaller(qint64 peerUin);
    QCoro::Task<> _runCallee(qint64 peerUin);
    // State "success" and a successful report with the call's values.
    void _succeed(const AutomationRunValues &values) const;

    AutomationFlowContext _context;
};

namespace AutomationCallChecks {

// This call, active, transport connected, over a relay route.
bool isRelayConnected(const std::optional<ActiveCallSession> &call, const QString &callId);
// The call with this id is gone, belongs to another id or is over.
bool hasEnded(const std::optional<ActiveCallSession> &call, const QString &callId);
// The peer's UIN in its state, or a StateError.
qint64 peerUinOf(const QJsonObject &state);

} // namespace AutomationCallChecks
