#include "ui/home/CallAcceptance.h"

#include "chat/ChatService.h"
#include "media/SoundService.h"
#include "remote/DesktopRemoteHostService.h"
#include "ui/home/HostPromptSlot.h"

namespace {

// The permission prompt's answer that lets the caller in (RdPermission.Allow in QML).
constexpr int allowAnswer = 1;

} // namespace

QCoro::Task<bool> CallAcceptance::accept(ChatService &chat, ActiveCallSession call)
{
    if (call.mediaType == CallMediaType::remoteDesktop) {
        SoundService::instance().stopCallRingtone();
        // The companion's own input must not act on this desktop while the peer may control it.
        co_await DesktopRemoteHostService::instance().setCompanionInputEnabled(false);
        const std::optional<int> answer = co_await HostPromptSlot::ask(permissionPromptName, call.peerTitle);
        if (answer != allowAnswer) {
            co_await chat.rejectCall(call.callId);
            co_return false;
        }
    }
    co_await chat.acceptCall(call.callId);
    co_return true;
}
