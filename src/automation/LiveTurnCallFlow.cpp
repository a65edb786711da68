/*
 * Runs one side of a relayed voice call and records its outcome. Both sides first wait for the
 * other's state to be ready and take the peer's UIN from it, then split by role. The caller places
 * the call and the callee accepts it; each publishes "connected" after its own snapshot shows a
 * relay route. The caller waits for the callee's published state before hanging up, and both
 * finish once the call is over. The call id links the steps: the conditions compare against it, so
 * a snapshot of another call cannot pass for this one's connection.
 */
#include "automation/LiveTurnCallFlow.h"

#include "platform/Clock.h"
#include "platform/FormatException.h"

using namespace std::chrono_literals;

namespace AutomationCallChecks {

// A call without a chosen route counts as not connected, and so does a direct route: an active
// call with connected transport still fails here if its route is not a relay one.
bool isRelayConnected(const std::optional<ActiveCallSession> &call, const QString &callId)
{
    return call && call->callId == callId && call->state == ActiveCallState::active
        && call->transportState == VoiceCallTransportState::connected && call->iceRoute
        && call->iceRoute->isRelayRoute();
}

// An absent call counts as ended, so this is also true before a call has appeared. It tells
// something only after the call has been seen, which is why the flows wait for the connection
// first.
bool hasEnded(const std::optional<ActiveCallSession> &call, const QString &callId)
{
    return !call || call->callId != callId || isFinishedCallState(call->state);
}

// The UIN is expected as JSON text: "12345" gives 12345. A missing field or a JSON number reads as
// empty text, which fails the conversion and throws just like letters would.
qint64 peerUinOf(const QJsonObject &state)
{
    const QString text = state.value(QLatin1String("uin")).toString();
    bool ok = false;
    const qint64 uin = text.toLongLong(&ok);
    if (!ok) {
        throw FormatException(QStringLiteral("Peer UIN is not a number: ") + text);
    }
    return uin;
}

} // namespace AutomationCallChecks

using namespace AutomationCallChecks;

namespace {

using CallCondition = AutomationWaits::SnapshotCondition<ActiveCallSession>;

std::optional<QString> routeSummaryOf(const std::optional<ActiveCallSession> &call)
{
    if (call && call->iceRoute) {
        return call->iceRoute->summary();
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<> LiveTurnCallFlow::run()
{
    // Neither role can go on without the peer's UIN: the caller needs it to open the conversation,
    // the callee to recognise whose call it may answer.
    const QJsonObject peer =
        co_await _context.waits.waitForPeerState(&AutomationWaits::isPeerReady, QStringLiteral("peer ready"));
    const qint64 peerUin = peerUinOf(peer);
    // Any role other than "caller" acts as the callee.
    if (_context.role() == QLatin1String("caller")) {
        co_await _runCaller(peerUin);
    } else {
        co_await _runCallee(peerUin);
    }
}

// Called at the end of both roles, after the relay check has passed and the call is over, so the
// report can state relayVerified outright. The report is built afresh and carries the listed
// fields only, while the state gets `values` as they are.
void LiveTurnCallFlow::_succeed(const AutomationRunValues &values) const
{
    _context.recorder.writeState(QStringLiteral("success"), values);
    AutomationRunValues report;
    report.uin = values.uin;
    report.peerUin = values.peerUin;
    report.callId = values.callId;
    report.conversationId = values.conversationId;
    report.relayVerified = true;
    report.routeSummary = values.routeSummary;
    _context.recorder.writeReport(true, report);
}

QCoro::Task<> LiveTurnCallFlow::_runCaller(qint64 peerUin)
{
    AutomationRecorder &recorder = _context.recorder;
    AutomationServices &services = _context.services;
    const QString peer = QString::number(peerUin);
    AutomationRunValues values;
    values.uin = _context.session.uin;
    values.peerUin = peer;
    recorder.writeState(QStringLiteral("waiting_counterpart"), values);
    recorder.trace(QStringLiteral("caller add_contact uin=") + peer);
    co_await services.addContact(peerUin);
    QString title = QStringLiteral("TURN callee ") + peer;
    const qint64 conversationId = co_await services.startPm(peerUin, std::move(title));
    recorder.trace(QStringLiteral("caller pm_started conv=") + QString::number(conversationId));
    // `values` grows as facts become known, and each state written carries all of them so far:
    // "calling" has the conversation but no call id yet, "ringing" has both.
    values.conversationId = conversationId;
    recorder.writeState(QStringLiteral("calling"), values);
    const QString callId = co_await services.startVoiceCall(conversationId);
    recorder.trace(QStringLiteral("caller call_started call=") + callId);
    values.callId = callId;
    recorder.writeState(QStringLiteral("ringing"), values);
    // Conditions are locals: GCC 12 may destroy temporaries of a co_await expression twice.
    const CallCondition relayConnected = [callId](const std::optional<ActiveCallSession> &call) {
        return isRelayConnected(call, callId);
    };
    const CallCondition ended = [callId](const std::optional<ActiveCallSession> &call) {
        return hasEnded(call, callId);
    };
    // Both fields must match. A missing relayVerified reads as false, so a "connected" phase alone
    // does not satisfy the caller.
    const AutomationWaits::StateCondition peerConnected = [](const QJsonObject &state) {
        return state.value(QLatin1String("phase")).toString() == QLatin1String("connected")
            && state.value(QLatin1String("relayVerified")).toBool(false);
    };
    const auto connected =
        co_await _context.waits.waitForCallSnapshot(relayConnected, QStringLiteral("local relay-connected call"));
    values.relayVerified = true;
    values.routeSummary = routeSummaryOf(connected);
    recorder.writeState(QStringLiteral("connected"), values);
    // The callee checks its own snapshot for the relay. Hanging up before it has published that
    // result could end the call under its check and leave it waiting for a connection that is
    // gone.
    co_await _context.waits.waitForPeerState(peerConnected, QStringLiteral("peer relay-connected state"));
    // Keeps the call up for 3 more seconds after both sides have seen it connected.
    co_await Clock::instance().sleep(3s);
    recorder.writeState(QStringLiteral("hanging_up"), values);
    co_await services.hangupCall(callId);
    co_await _context.waits.waitForCallSnapshot(ended, QStringLiteral("local call termination"), true);
    _succeed(values);
}

QCoro::Task<> LiveTurnCallFlow::_runCallee(qint64 peerUin)
{
    AutomationRecorder &recorder = _context.recorder;
    const QString peer = QString::number(peerUin);
    AutomationRunValues values;
    values.uin = _context.session.uin;
    values.peerUin = peer;
    recorder.writeState(QStringLiteral("waiting_incoming"), values);
    recorder.trace(QStringLiteral("callee waiting_incoming peer=") + peer);
    // Voice or video only: a request for this screen is a person's to allow, never the runner's, so
    // it is left ringing for whoever sits at this desktop.
    const CallCondition fromPeer = [peer](const std::optional<ActiveCallSession> &call) {
        return call && call->state == ActiveCallState::incoming && call->peerUin == peer
            && (call->mediaType == CallMediaType::voice || call->mediaType == CallMediaType::video);
    };
    const auto incoming = co_await _context.waits.waitForCallSnapshot(fromPeer, QStringLiteral("incoming call"));
    // The condition above accepts only a present call, so `incoming` holds a value here. From now
    // on the call is followed by its id instead of by peer and media type.
    const QString callId = incoming->callId;
    values.callId = callId;
    values.conversationId = incoming->conversationId;
    recorder.writeState(QStringLiteral("accepting"), values);
    recorder.trace(QStringLiteral("callee accepting call=") + callId);
    co_await _context.services.acceptCall(callId);
    const CallCondition relayConnected = [callId](const std::optional<ActiveCallSession> &call) {
        return isRelayConnected(call, callId);
    };
    const CallCondition ended = [callId](const std::optional<ActiveCallSession> &call) {
        return hasEnded(call, callId);
    };
    const auto connected =
        co_await _context.waits.waitForCallSnapshot(relayConnected, QStringLiteral("accepted relay-connected call"));
    values.relayVerified = true;
    values.routeSummary = routeSummaryOf(connected);
    // This state releases the caller, which waits for this phase together with relayVerified. Both
    // must therefore be set before the wait for the hangup, or the two sides would wait for each
    // other.
    recorder.writeState(QStringLiteral("connected"), values);
    // The callee never hangs up itself. The 45 seconds have to cover the caller noticing the
    // "connected" state, its pause of 3 seconds and the hangup.
    co_await _context.waits.waitForCallSnapshot(ended, QStringLiteral("caller hangup / terminal state"), true, 45s);
    _succeed(values);
}
