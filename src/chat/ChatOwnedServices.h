#pragma once

#include "chat/engines/CallMediaEngine.h"
#include "chat/engines/GroupVoiceMediaEngine.h"
#include "chat/engines/RemoteDesktopEngine.h"
#include "e2e/E2eService.h"
#include "media/LinkPreviewService.h"
#include "media/MediaService.h"

#include <memory>

// The services a chat service owns for its whole life, one of each.
struct ChatOwnedServices
{
    std::unique_ptr<E2eService> e2e;
    std::unique_ptr<MediaService> media;
    std::unique_ptr<LinkPreviewService> linkPreviews;
    std::unique_ptr<GroupVoiceMediaEngine> groupVoice;
    std::unique_ptr<CallMediaEngine> voiceCalls;
    std::unique_ptr<RemoteDesktopEngine> remoteDesktop;
};
