/*
 * Turns a server call event and the previously known call, if there is one, into a fresh call
 * record. callFromEvent takes most fields from the event and asks the two helpers for state and
 * direction, which fall back on the previous call.
 */
#include "chat/CallEventMapping.h"

ActiveCallState CallEventMapping::stateOf(int eventType, const std::optional<ActiveCallSession> &previous)
{
    // Relies on the order of the enumerators: type 1 becomes value 0 and type 7 value 6, so
    // reordering ActiveCallState changes this mapping.
    if (eventType >= 1 && eventType <= 7) {
        return ActiveCallState(eventType - 1);
    }
    return previous ? previous->state : ActiveCallState::outgoing;
}

bool CallEventMapping::isOutgoingOf(int eventType, const std::optional<ActiveCallSession> &previous)
{
    switch (eventType) {
    case 1:
    case 3:
        return true;
    case 2:
        return false;
    // Type 4, for instance, keeps the known direction; without a previous call it counts as
    // incoming.
    default:
        return previous && previous->isOutgoing;
    }
}

ActiveCallSession CallEventMapping::callFromEvent(const CallEvent &event, const QString &peerTitle,
                                                  const std::optional<ActiveCallSession> &previous,
                                                  std::optional<VoiceCallIceRouteSnapshot> iceRoute)
{
    ActiveCallSession call;
    call.callId = event.callId;
    call.conversationId = event.conversationId;
    call.peerUin = QString::number(event.peerUin);
    call.peerTitle = peerTitle;
    call.mediaType = event.mediaType;
    call.isOutgoing = isOutgoingOf(event.eventType, previous);
    call.state = stateOf(event.eventType, previous);
    call.updatedAt = event.at;
    call.iceServers = !event.iceServers.isEmpty() ? event.iceServers
        : previous                                ? previous->iceServers
                                                  : QList<CallIceServer>{};
    call.iceRoute = std::move(iceRoute);
    return call;
}
