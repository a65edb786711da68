#pragma once

#include "chat/ActiveCallSession.h"

#include <QCoroTask>
#include <QString>

class ChatService;

// Accepting an incoming call: the one step behind every screen's "Answer" and "Allow". A voice or
// video call is accepted at once. A remote desktop request lets the caller view and control this
// desktop, so the user is asked first: the ringing stops, the host companion's own input goes off,
// and the registered permission prompt asks about the caller (HostPromptSlot). Only "Allow" accepts;
// "Decline", a prompt closed without an answer and no prompt to ask with reject the call.
//
// Interface thread. The caller keeps the chat service alive until the step ends (the prompt may stay
// open for long) and shows what it throws: a failed accept or reject propagates. The step touches
// no screen, so a screen that went meanwhile only misses its own follow-up.
namespace CallAcceptance {

inline const QString permissionPromptName = QStringLiteral("RemoteDesktopPermissionDialog");

// True once the call was accepted; false when the user turned the request down and it was rejected.
QCoro::Task<bool> accept(ChatService &chat, ActiveCallSession call);

} // namespace CallAcceptance
