#pragma once

#include "chat/ActiveCallKeeper.h"
#include "protocol/CallEvent.h"

#include <QCoroTask>

#include <memory>

class ChatContext;

// The call events of remote desktop requests (media type 3), turned into actions of the remote
// desktop engine: the requesting device starts its viewer when the call becomes active, and every
// device ends the engine's session when the call finishes. The host starts at accept time, in the
// call control. The call media engine is never touched here.
class RemoteDesktopCalls
{
public:
    RemoteDesktopCalls(std::shared_ptr<ChatContext> context, std::shared_ptr<ActiveCallKeeper> keeper);

    // After the call control's log line, diagnostics entry, peer title and privacy check.
    QCoro::Task<> handleEvent(CallEvent event, QString peerTitle);

private:
    QCoro::Task<> _startViewerUnlessRunning(const CallEvent &event, const ActiveCallSession &call);

    std::shared_ptr<ChatContext> _context;
    std::shared_ptr<ActiveCallKeeper> _keeper;
};
