#pragma once

#include "protocol/CallMessages.h"

#include <QCoroTask>
#include <QString>

class TalvoProtocolClient;

// One-to-one calls through the server (start, accept, reject, hang up, relay a signal) and group
// voice rooms (create, join, leave, end, re-read).
class CallRequests
{
public:
    static QCoro::Task<CallStartResult> startCall(TalvoProtocolClient &client, qint64 conversationId,
                                                  CallMediaType mediaType);
    static QCoro::Task<CallActionResult> callAction(TalvoProtocolClient &client, CallAction action, QString callId);
    // Only the payload's values given are sent.
    static QCoro::Task<CallSignalResult> sendCallSignal(TalvoProtocolClient &client, QString callId, CallSignalType signalType,
                                                        CallSignalPayload payload);

    static QCoro::Task<GroupCallRoomResult> createGroupCallRoom(TalvoProtocolClient &client, qint64 conversationId);
    static QCoro::Task<GroupCallParticipantResult> joinGroupCallRoom(TalvoProtocolClient &client, QString roomId);
    static QCoro::Task<GroupCallParticipantResult> leaveGroupCallRoom(TalvoProtocolClient &client, QString roomId);
    static QCoro::Task<GroupCallParticipantResult> endGroupCallRoom(TalvoProtocolClient &client, QString roomId);
    // Whether the conversation has a live room; when it has, the server replays the room as pushes.
    static QCoro::Task<bool> syncGroupCallRoom(TalvoProtocolClient &client, qint64 conversationId);

private:
    static QCoro::Task<GroupCallParticipantResult> _roomRequest(TalvoProtocolClient &client, quint8 type, QString roomId,
                                                               bool withMediaAccess);
};
