/*
 * Fake call, group voice and remote desktop engines that do no media work and write what they are
 * asked to do into one shared EngineLog. The factory hands that log to each engine it builds and
 * keeps a raw pointer to it, so a test can read the order of events across engines and reach into
 * them. Most methods log and finish at once. Attaching a call, ending a call and starting as host
 * can be held open by a completer the test sets, which lets it act in the middle of the operation.
 */
#include "support/FakeChatEngines.h"

#include "platform/StateError.h"
#include "support/TestTls.h"

namespace {

// QCoro tasks start running when called, so the entry is in the log even if the caller never
// awaits the task. The parameters are taken by value because the coroutine frame must own them.
QCoro::Task<> logged(std::shared_ptr<EngineLog> log, QString entry)
{
    log->entries.append(std::move(entry));
    co_return;
}

} // namespace

QCoro::Task<> FakeCallMediaEngine::attachCall(QString callId, QList<CallIceServer>, bool initiator, CallMediaType)
{
    _log->entries.append(QStringLiteral("attachCall ") + callId);
    // Recorded before the gate, so a test can check the initiator flag while the attach is still
    // waiting.
    attachInitiators.append(initiator);
    if (attachGate) {
        // The wait uses a local copy, so a test may reset or replace attachGate meanwhile. The
        // gate is not used up: later attaches wait on it too, until the test clears it.
        const Completer<bool> gate = *attachGate;
        co_await gate;
    }
    // Looked at only after the gate, so a test can decide on the failure while the attach hangs. A
    // failed attach leaves "attachCall" in the log without a matching "attached".
    if (attachFailure) {
        std::rethrow_exception(attachFailure);
    }
    _log->entries.append(QStringLiteral("attached ") + callId);
}
QCoro::Task<> FakeCallMediaEngine::handleRemoteSignal(CallSignalEvent signal)
{
    _log->remoteSignals.append(signal);
    return logged(_log, QStringLiteral("handleRemoteSignal"));
}
QCoro::Task<> FakeCallMediaEngine::endCall()
{
    _log->entries.append(QStringLiteral("endCall"));
    if (endGate) {
        // The gate is taken out of the member before waiting, so it holds one endCall only; a
        // second call made meanwhile runs straight through.
        const Completer<bool> gate = *std::exchange(endGate, std::nullopt);
        co_await gate;
    }
}
QCoro::Task<> FakeCallMediaEngine::warmUp(CallMediaType)
{
    return logged(_log, QStringLiteral("warmUp"));
}
QCoro::Task<> FakeCallMediaEngine::setMuted(bool)
{
    return logged(_log, QStringLiteral("setMuted"));
}
QCoro::Task<> FakeCallMediaEngine::setSpeakerOn(bool)
{
    return logged(_log, QStringLiteral("setSpeakerOn"));
}
QCoro::Task<std::optional<VoiceCallDiagnostics>> FakeCallMediaEngine::collectDiagnostics()
{
    co_return std::nullopt;
}
QCoro::Task<> FakeCallMediaEngine::dispose()
{
    // Ends the state stream; a test must publish its reports before this.
    states.close();
    return logged(_log, QStringLiteral("dispose voiceCalls"));
}

QCoro::Task<> FakeGroupVoiceMediaEngine::connect(GroupCallMediaAccess access)
{
    // Enters the room in the connecting state only. Nothing is published on states, so a test that
    // wants listeners to hear of the room, or to see it connected, has to do that itself.
    GroupCallMediaSnapshot entered;
    entered.roomId = access.roomId;
    entered.connectionState = GroupCallMediaConnectionState::connecting;
    snapshot = entered;
    return logged(_log, QStringLiteral("connect ") + access.roomId);
}
QCoro::Task<> FakeGroupVoiceMediaEngine::disconnect()
{
    snapshot.reset();
    return logged(_log, QStringLiteral("disconnect"));
}
void FakeGroupVoiceMediaEngine::markUnavailable(QString roomId)
{
    _log->entries.append(QStringLiteral("markUnavailable ") + roomId);
}
QCoro::Task<> FakeGroupVoiceMediaEngine::setMuted(bool)
{
    return logged(_log, QStringLiteral("setMuted"));
}
QCoro::Task<> FakeGroupVoiceMediaEngine::setSpeakerOn(bool)
{
    return logged(_log, QStringLiteral("setSpeakerOn"));
}
QCoro::Task<> FakeGroupVoiceMediaEngine::dispose()
{
    states.close();
    return logged(_log, QStringLiteral("dispose groupVoice"));
}

QCoro::Task<> FakeRemoteDesktopEngine::startAsViewer(QString callId, QList<CallIceServer>, QString, QString)
{
    return logged(_log, QStringLiteral("startAsViewer ") + callId);
}
QCoro::Task<> FakeRemoteDesktopEngine::beginOutgoingRequest(QString callId, QString, QString)
{
    return logged(_log, QStringLiteral("beginOutgoingRequest ") + callId);
}
QCoro::Task<> FakeRemoteDesktopEngine::acceptAsHost(QString callId, QList<CallIceServer>, QString, QString,
                                                    std::function<void()> holding)
{
    _log->entries.append(QStringLiteral("acceptAsHost ") + callId);
    // Called before the wait on hostStart, so the caller's signals are already being held while
    // the start is pending. An empty function is allowed and skipped.
    if (holding) {
        holding();
    }
    if (hostStart) {
        const Completer<bool> start = *hostStart;
        // The completer's value decides the outcome: false logs "hostStartFailed" and throws to
        // whoever awaits the task, so "hosting" is never logged for that start. With no hostStart
        // set, hosting succeeds at once.
        if (!co_await start) {
            _log->entries.append(QStringLiteral("hostStartFailed ") + callId);
            throw StateError(QStringLiteral("No desktop screen source is available for capture."));
        }
    }
    _log->entries.append(QStringLiteral("hosting ") + callId);
}
QCoro::Task<> FakeRemoteDesktopEngine::handleRemoteSignal(CallSignalType, std::optional<QString>,
                                                          std::optional<QString>, std::optional<QString>,
                                                          std::optional<int>)
{
    return logged(_log, QStringLiteral("rd handleRemoteSignal"));
}
QCoro::Task<> FakeRemoteDesktopEngine::endSession(bool notifyRemote)
{
    // The flag shows only in the entry's text: "endSession notify" when the remote side is to be
    // told, plain "endSession" otherwise.
    return logged(_log, notifyRemote ? QStringLiteral("endSession notify") : QStringLiteral("endSession"));
}
QCoro::Task<> FakeRemoteDesktopEngine::resolveIncomingFileAccessRequest(RdFileAccessMode)
{
    return logged(_log, QStringLiteral("resolveIncomingFileAccessRequest"));
}
QCoro::Task<> FakeRemoteDesktopEngine::dispose()
{
    _states.close();
    _requests.close();
    return logged(_log, QStringLiteral("dispose remoteDesktop"));
}

FakeChatEngineFactory::FakeChatEngineFactory() : ChatEngineFactory(TestTls::clientConfiguration()) {}

std::unique_ptr<GroupVoiceMediaEngine> FakeChatEngineFactory::groupVoice() const
{
    log->entries.append(QStringLiteral("build groupVoice"));
    auto engine = std::make_unique<FakeGroupVoiceMediaEngine>(log);
    // The raw pointer is taken before ownership passes to the caller. Building another engine of
    // this kind replaces it.
    groupVoiceEngine = engine.get();
    return engine;
}

std::unique_ptr<CallMediaEngine> FakeChatEngineFactory::voiceCalls(CallMediaEngine::SendSignal sendSignal) const
{
    log->entries.append(QStringLiteral("build voiceCalls"));
    // The call engine's callback is kept in the factory, whereas the remote desktop engine stores
    // its own two callbacks.
    voiceSendSignal = std::move(sendSignal);
    auto engine = std::make_unique<FakeCallMediaEngine>(log);
    voiceEngine = engine.get();
    return engine;
}

std::unique_ptr<RemoteDesktopEngine>
FakeChatEngineFactory::remoteDesktop(RemoteDesktopEngine::HangUp hangUp,
                                     RemoteDesktopEngine::SendSignal sendSignal) const
{
    log->entries.append(QStringLiteral("build remoteDesktop"));
    auto engine = std::make_unique<FakeRemoteDesktopEngine>(log, std::move(hangUp), std::move(sendSignal));
    remoteDesktopEngine = engine.get();
    return engine;
}
