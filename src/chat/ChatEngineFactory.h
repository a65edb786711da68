#pragma once

#include "calls/VoiceCallService.h"
#include "chat/ChatOwnedServices.h"
#include "remote/RemoteDesktopService.h"
#include "settings/ProfileRoots.h"

#include <QSslConfiguration>

class LocalDatabase;

// What the engines call back into the chat service for: sending a call signal and hanging a call
// up, each as a request of its queue.
struct ChatEngineHooks
{
    CallMediaEngine::SendSignal sendSignal;
    RemoteDesktopEngine::HangUp hangUp;
};

// Builds the services a chat service owns, in this order: end-to-end encryption over the profile's
// database, media transfer in the profile's roots, link previews, the group voice media client
// (not muted, speaker on), the call media engine and the remote desktop engine. Tests override
// the engines with fakes.
//
// The call media engine is VoiceCallService (through VoiceCallEngine), the group voice media client
// GroupCallMediaService (through GroupCallMediaServiceEngine, with the calls' capture, playback and
// the media transfers' TLS set-up), the remote desktop engine RemoteDesktopService (through
// RemoteDesktopServiceEngine).
class ChatEngineFactory
{
public:
    // Media transfers trust the platform; calls capture from the devices.
    ChatEngineFactory();
    // The TLS set-up of media transfers, what calls capture with and play to, and what remote
    // desktop sessions capture and talk through.
    explicit ChatEngineFactory(QSslConfiguration mediaTls, VoiceCallServiceOptions callOptions = {},
                               RemoteDesktopServiceOptions remoteOptions = {});
    virtual ~ChatEngineFactory() = default;

    ChatOwnedServices build(LocalDatabase &database, const ProfileRoots &roots, ChatEngineHooks hooks) const;

protected:
    virtual std::unique_ptr<GroupVoiceMediaEngine> groupVoice() const;
    virtual std::unique_ptr<CallMediaEngine> voiceCalls(CallMediaEngine::SendSignal sendSignal) const;
    virtual std::unique_ptr<RemoteDesktopEngine> remoteDesktop(RemoteDesktopEngine::HangUp hangUp,
                                                               RemoteDesktopEngine::SendSignal sendSignal) const;

private:
    QSslConfiguration _mediaTls;
    VoiceCallServiceOptions _callOptions;
    RemoteDesktopServiceOptions _remoteOptions;
};
