#pragma once

#include "calls/CallSignalOutbound.h"
#include "calls/VoiceCallDiagnostics.h"
#include "calls/VoiceCallTransportSnapshot.h"
#include "platform/EventStream.h"
#include "protocol/CallIceServer.h"
#include "protocol/CallMessages.h"
#include "protocol/CallSignalEvent.h"

#include <QCoroTask>
#include <QList>

#include <functional>
#include <optional>

class VideoRenderer;

// What the chat service uses of the one-to-one call media engine. The engine is built with a
// function through which it hands its outgoing signals to the chat service; the task that function
// gives completes once the signal has gone out (or failed to, which the chat service logs).
class CallMediaEngine
{
public:
    using SendSignal = std::function<QCoro::Task<>(CallSignalOutbound)>;

    virtual ~CallMediaEngine() = default;

    // Sets up the media of a call (ending another one first), offering when this side initiates.
    // Fails with VoiceCallSetupException.
    virtual QCoro::Task<> attachCall(QString callId, QList<CallIceServer> iceServers, bool initiator,
                                     CallMediaType mediaType) = 0;
    virtual QCoro::Task<> handleRemoteSignal(CallSignalEvent signal) = 0;
    virtual QCoro::Task<> endCall() = 0;
    virtual QCoro::Task<> warmUp(CallMediaType mediaType) = 0;
    virtual QCoro::Task<> setMuted(bool muted) = 0;
    virtual QCoro::Task<> setSpeakerOn(bool speakerOn) = 0;
    virtual bool hasRemoteVideo() const = 0;
    // None before the engine made them.
    virtual VideoRenderer *localVideoRenderer() const = 0;
    virtual VideoRenderer *remoteVideoRenderer() const = 0;
    // The current call's diagnostics, or the last ended call's, or none.
    virtual QCoro::Task<std::optional<VoiceCallDiagnostics>> collectDiagnostics() = 0;
    // The engine's report on its call; none once it ended its call.
    virtual EventStream<std::optional<VoiceCallTransportSnapshot>> onStateChanged() const = 0;
    virtual QCoro::Task<> dispose() = 0;
};
