#pragma once

#include "chat/ChatEngineFactory.h"
#include "platform/Completer.h"
#include "platform/DisplayWakeLock.h"
#include "platform/EventFeed.h"

#include <QStringList>

#include <memory>

// What the fake engines of one chat service did, in order: "build groupVoice", "dispose voiceCalls", ...
struct EngineLog
{
    QStringList entries;
    QList<CallSignalEvent> remoteSignals;
};

class FakeCallMediaEngine final : public CallMediaEngine
{
public:
    explicit FakeCallMediaEngine(std::shared_ptr<EngineLog> log) : _log(std::move(log)) {}

    QCoro::Task<> attachCall(QString callId, QList<CallIceServer>, bool, CallMediaType) override;
    QCoro::Task<> handleRemoteSignal(CallSignalEvent signal) override;
    QCoro::Task<> endCall() override;
    QCoro::Task<> warmUp(CallMediaType) override;
    QCoro::Task<> setMuted(bool) override;
    QCoro::Task<> setSpeakerOn(bool) override;
    bool hasRemoteVideo() const override { return remoteVideo; }
    VideoRenderer *localVideoRenderer() const override { return localRenderer; }
    VideoRenderer *remoteVideoRenderer() const override { return remoteRenderer; }
    QCoro::Task<std::optional<VoiceCallDiagnostics>> collectDiagnostics() override;
    EventStream<std::optional<VoiceCallTransportSnapshot>> onStateChanged() const override { return states.stream(); }
    QCoro::Task<> dispose() override;

    // A test publishes the engine's reports here.
    EventFeed<std::optional<VoiceCallTransportSnapshot>> states;
    // When set, attachCall waits for it (after logging) and then fails with attachFailure, if any.
    std::optional<Completer<bool>> attachGate;
    std::exception_ptr attachFailure;
    // When set, the next endCall takes it and waits for it (after logging).
    std::optional<Completer<bool>> endGate;
    QList<bool> attachInitiators;
    // The video a test gives the call; the renderers stay the test's.
    bool remoteVideo = false;
    VideoRenderer *localRenderer = nullptr;
    VideoRenderer *remoteRenderer = nullptr;

private:
    std::shared_ptr<EngineLog> _log;
};

class FakeGroupVoiceMediaEngine final : public GroupVoiceMediaEngine
{
public:
    explicit FakeGroupVoiceMediaEngine(std::shared_ptr<EngineLog> log) : _log(std::move(log)) {}

    QCoro::Task<> connect(GroupCallMediaAccess access) override;
    QCoro::Task<> disconnect() override;
    void markUnavailable(QString roomId) override;
    QCoro::Task<> setMuted(bool) override;
    QCoro::Task<> setSpeakerOn(bool) override;
    std::optional<GroupCallMediaSnapshot> currentSnapshot() const override { return snapshot; }
    EventStream<std::optional<GroupCallMediaSnapshot>> onStateChanged() const override { return states.stream(); }
    QCoro::Task<> dispose() override;

    EventFeed<std::optional<GroupCallMediaSnapshot>> states;
    // The client's room as a test sets it; connect enters the room (connecting), disconnect leaves it.
    std::optional<GroupCallMediaSnapshot> snapshot;

private:
    std::shared_ptr<EngineLog> _log;
};

class FakeRemoteDesktopEngine final : public RemoteDesktopEngine
{
public:
    FakeRemoteDesktopEngine(std::shared_ptr<EngineLog> log, HangUp hangUp, SendSignal sendSignal)
        : hangUp(std::move(hangUp)), sendSignal(std::move(sendSignal)), _log(std::move(log))
    {}

    QCoro::Task<> beginOutgoingRequest(QString callId, QString, QString) override;
    QCoro::Task<> startAsViewer(QString, QList<CallIceServer>, QString, QString) override;
    QCoro::Task<> acceptAsHost(QString callId, QList<CallIceServer>, QString, QString,
                               std::function<void()> holding) override;
    QCoro::Task<> handleRemoteSignal(CallSignalType, std::optional<QString>, std::optional<QString>,
                                     std::optional<QString>, std::optional<int>) override;
    QCoro::Task<> endSession(bool) override;
    QCoro::Task<> resolveIncomingFileAccessRequest(RdFileAccessMode) override;
    std::optional<RdSessionSnapshot> currentSnapshot() const override { return session; }
    EventStream<std::optional<RdSessionSnapshot>> onStateChanged() const override { return _states.stream(); }
    std::optional<RdFileAccessRequest> pendingFileAccessRequest() const override { return std::nullopt; }
    EventStream<std::optional<RdFileAccessRequest>> onFileAccessRequestChanged() const override
    {
        return _requests.stream();
    }
    QCoro::Task<> dispose() override;

    // The chat service's callbacks, for a test to call as the engine would.
    HangUp hangUp;
    SendSignal sendSignal;
    // The engine's session as a test sets it.
    std::optional<RdSessionSnapshot> session;
    // When set, acceptAsHost holds the call's signals and then waits for it, as a capture's start
    // takes its time: true lets the start succeed, false fails it.
    std::optional<Completer<bool>> hostStart;
    // Sets the session and tells the listeners, as the engine does on every change.
    void publish(std::optional<RdSessionSnapshot> changed)
    {
        session = changed;
        _states.publish(changed);
    }

private:
    std::shared_ptr<EngineLog> _log;
    EventFeed<std::optional<RdSessionSnapshot>> _states;
    EventFeed<std::optional<RdFileAccessRequest>> _requests;
};

// Builds fake engines that write to one log, and keeps a pointer to each (valid while the chat
// service that owns them lives).
class FakeChatEngineFactory final : public ChatEngineFactory
{
public:
    FakeChatEngineFactory();

    std::shared_ptr<EngineLog> log = std::make_shared<EngineLog>();
    mutable FakeCallMediaEngine *voiceEngine = nullptr;
    mutable FakeGroupVoiceMediaEngine *groupVoiceEngine = nullptr;
    mutable FakeRemoteDesktopEngine *remoteDesktopEngine = nullptr;
    mutable CallMediaEngine::SendSignal voiceSendSignal;

protected:
    std::unique_ptr<GroupVoiceMediaEngine> groupVoice() const override;
    std::unique_ptr<CallMediaEngine> voiceCalls(CallMediaEngine::SendSignal sendSignal) const override;
    std::unique_ptr<RemoteDesktopEngine> remoteDesktop(RemoteDesktopEngine::HangUp hangUp,
                                                       RemoteDesktopEngine::SendSignal sendSignal) const override;
};

// The display wake lock's switches, in order.
class RecordingWakeLock final : public DisplayWakeLock
{
public:
    void setOn(bool on) override { switches.append(on); }
    bool isOn() const { return !switches.isEmpty() && switches.last(); }

    QList<bool> switches;
};
