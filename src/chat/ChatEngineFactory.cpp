/*
 * Wires up the services and media engines that one chat service will own. The constructor stores
 * the TLS and capture options, and build() turns them into a fresh ChatOwnedServices on each call,
 * leaving the factory unchanged. The three engines come from virtual methods, so a subclass can
 * replace one without touching the rest of build().
 */
#include "chat/ChatEngineFactory.h"

#include "chat/engines/GroupCallMediaServiceEngine.h"
#include "chat/engines/RemoteDesktopServiceEngine.h"
#include "chat/engines/VoiceCallEngine.h"
#include "crypto/SecureRandom.h"
#include "net/PlatformTrust.h"

ChatEngineFactory::ChatEngineFactory() : ChatEngineFactory(PlatformTrust::clientConfiguration()) {}

ChatEngineFactory::ChatEngineFactory(QSslConfiguration mediaTls, VoiceCallServiceOptions callOptions,
                                     RemoteDesktopServiceOptions remoteOptions)
    : _mediaTls(std::move(mediaTls)), _callOptions(std::move(callOptions)), _remoteOptions(std::move(remoteOptions))
{}

ChatOwnedServices ChatEngineFactory::build(LocalDatabase &database, const ProfileRoots &roots,
                                           ChatEngineHooks hooks) const
{
    ChatOwnedServices services;
    services.e2e = std::make_unique<E2eService>(database, SecureRandom::instance());
    services.media = std::make_unique<MediaService>(_mediaTls, roots);
    services.linkPreviews = std::make_unique<LinkPreviewService>();
    services.groupVoice = groupVoice();
    // sendSignal goes to both call engines, so it is copied here; moving it would leave the remote
    // desktop engine below with a moved-from callback.
    services.voiceCalls = voiceCalls(hooks.sendSignal);
    services.remoteDesktop = remoteDesktop(hooks.hangUp, hooks.sendSignal);
    return services;
}

std::unique_ptr<GroupVoiceMediaEngine> ChatEngineFactory::groupVoice() const
{
    // Group rooms reuse the capture sources and audio output of one-to-one calls, so changing
    // _callOptions affects both.
    return std::make_unique<GroupCallMediaServiceEngine>(MediaRoomClientOptions{
        .mediaSources = _callOptions.mediaSources, .audioOutput = _callOptions.audioOutput, .tls = _mediaTls});
}

std::unique_ptr<CallMediaEngine> ChatEngineFactory::voiceCalls(CallMediaEngine::SendSignal sendSignal) const
{
    return std::make_unique<VoiceCallEngine>(std::move(sendSignal), _callOptions);
}

std::unique_ptr<RemoteDesktopEngine> ChatEngineFactory::remoteDesktop(RemoteDesktopEngine::HangUp hangUp,
                                                                      RemoteDesktopEngine::SendSignal sendSignal) const
{
    return std::make_unique<RemoteDesktopServiceEngine>(std::move(hangUp), std::move(sendSignal), _remoteOptions);
}
