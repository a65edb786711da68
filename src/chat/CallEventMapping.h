#pragma once

#include "chat/ActiveCallSession.h"
#include "protocol/CallEvent.h"

#include <optional>

// How a server call event becomes the active call: its state and direction by the event type
// (an unlisted type keeps the previous call's state, outgoing without one), and the record built
// from the event with the previous call's ICE servers when the event brings none.
class CallEventMapping
{
public:
    static ActiveCallState stateOf(int eventType, const std::optional<ActiveCallSession> &previous);
    static bool isOutgoingOf(int eventType, const std::optional<ActiveCallSession> &previous);
    // Transport idle, not muted, speaker off, no remote audio, no error; the route is the caller's.
    static ActiveCallSession callFromEvent(const CallEvent &event, const QString &peerTitle,
                                           const std::optional<ActiveCallSession> &previous,
                                           std::optional<VoiceCallIceRouteSnapshot> iceRoute);
};
