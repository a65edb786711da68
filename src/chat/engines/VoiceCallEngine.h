/*
 * Declares the adapter through which the chat service runs one-to-one call media on a
 * VoiceCallService. Calls made through the interface and calls made through service() reach the
 * same object, so both see one shared call state.
 */
#pragma once

#include "calls/VoiceCallService.h"
#include "chat/engines/CallMediaEngine.h"

#include <memory>

// The call media engine of the chat service: the one-to-one VoiceCallService behind the interface.
class VoiceCallEngine final : public CallMediaEngine
{
public:
    VoiceCallEngine(SendSignal sendSignal, VoiceCallServiceOptions options);
    ~VoiceCallEngine() override;

    QCoro::Task<> attachCall(QString callId, QList<CallIceServer> iceServers, bool initiator,
                             CallMediaType mediaType) override;
    QCoro::Task<> handleRemoteSignal(CallSignalEvent signal) override;
    QCoro::Task<> endCall() override;
    QCoro::Task<> warmUp(CallMediaType mediaType) override;
    QCoro::Task<> setMuted(bool muted) override;
    QCoro::Task<> setSpeakerOn(bool speakerOn) override;
    bool hasRemoteVideo() const override;
    VideoRenderer *localVideoRenderer() const override;
    VideoRenderer *remoteVideoRenderer() const override;
    QCoro::Task<std::optional<VoiceCallDiagnostics>> collectDiagnostics() override;
    EventStream<std::optional<VoiceCallTransportSnapshot>> onStateChanged() const override;
    QCoro::Task<> dispose() override;

    // The engine itself, for the call screens.
    VoiceCallService &service() const { return *_service; }

private:
    // Sole owner of the service, filled by the constructor and never reseated. A reference from
    // service() therefore stays valid until this adapter is destroyed, and no longer.
    std::unique_ptr<VoiceCallService> _service;
};
