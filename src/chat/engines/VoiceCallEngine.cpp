/*
 * Passes the chat service's call media requests to an owned VoiceCallService and returns that
 * service's tasks, streams and renderers unchanged. No call state is cached here, so each query
 * shows what the service reports at that moment. The send-signal function and the options are
 * handed over once, at construction.
 */
#include "chat/engines/VoiceCallEngine.h"

VoiceCallEngine::VoiceCallEngine(SendSignal sendSignal, VoiceCallServiceOptions options)
    : _service(std::make_unique<VoiceCallService>(std::move(sendSignal), std::move(options)))
{}

// Frees the service but does not call dispose(); an owner that needs the asynchronous shutdown
// runs it beforehand.
VoiceCallEngine::~VoiceCallEngine() = default;

QCoro::Task<> VoiceCallEngine::attachCall(QString callId, QList<CallIceServer> iceServers, bool initiator,
                                          CallMediaType mediaType)
{
    return _service->attachCall(std::move(callId), std::move(iceServers), initiator, mediaType);
}

QCoro::Task<> VoiceCallEngine::handleRemoteSignal(CallSignalEvent signal)
{
    return _service->handleRemoteSignal(std::move(signal));
}

QCoro::Task<> VoiceCallEngine::endCall()
{
    return _service->endCall();
}

QCoro::Task<> VoiceCallEngine::warmUp(CallMediaType mediaType)
{
    return _service->warmUp(mediaType);
}

QCoro::Task<> VoiceCallEngine::setMuted(bool muted)
{
    return _service->setMuted(muted);
}

QCoro::Task<> VoiceCallEngine::setSpeakerOn(bool speakerOn)
{
    return _service->setSpeakerOn(speakerOn);
}

bool VoiceCallEngine::hasRemoteVideo() const
{
    return _service->hasRemoteVideo();
}

VideoRenderer *VoiceCallEngine::localVideoRenderer() const
{
    // The service's raw pointer goes out as it is, so the caller gains no ownership and this
    // adapter does not extend the renderer's life.
    return _service->localVideoRenderer();
}

VideoRenderer *VoiceCallEngine::remoteVideoRenderer() const
{
    return _service->remoteVideoRenderer();
}

QCoro::Task<std::optional<VoiceCallDiagnostics>> VoiceCallEngine::collectDiagnostics()
{
    return _service->collectDiagnostics();
}

EventStream<std::optional<VoiceCallTransportSnapshot>> VoiceCallEngine::onStateChanged() const
{
    return _service->onStateChanged();
}

QCoro::Task<> VoiceCallEngine::dispose()
{
    return _service->dispose();
}
