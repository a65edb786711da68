#include "protocol/CallRequests.h"

#include "protocol/RequestType.h"
#include "protocol/TalvoProtocolClient.h"
#include "protocol/TlvValue.h"

namespace {

void addText(QList<TlvField> &fields, quint16 tag, const std::optional<QString> &value)
{
    if (value) {
        fields.append({tag, TlvValue::string(*value)});
    }
}

} // namespace

QCoro::Task<CallStartResult> CallRequests::startCall(TalvoProtocolClient &client, qint64 conversationId,
                                                      CallMediaType mediaType)
{
    const QList<TlvField> fields{{2, TlvValue:: id(conversationId)}, {3, TlvValue::uint8(quint8(mediaType))}};
    co_return CallStartResult::fromTlv(co_await client.request(RequestType::startCall, fields));
}

QCoro::Task<CallActionResult> CallRequests::callAction(TalvoProtocolClient &client, CallAction action, QString callId)
{
    const QList<TlvField> fields{{2, TlvValue::string(callId)}, {3, TlvValue::uint8(quint8(action))}};
    co_return CallActionResult::fromTlv(co_await client.request(RequestType::callAction, fields));
}

QCoro::Task<CallSignalResult> CallRequests::sendCallSignal(TalvoProtocolClient &client, QString callId, CallSignalType signalType,
                                                           CallSignalPayload payload)
{
    QList<TlvField> fields{{2, TlvValue::string(callId)}, {3, TlvValue::uint8(quint8(signalType))}};
    addText(fields, 4, payload.sdp);
    addText(fields, 5, payload.candidate);
    addText(fields, 6, payload.sdpMid);
    if (payload.sdpMLineIndex) {
        fields.append({7, TlvValue::uint16(quint64(*payload.sdpMLineIndex))});
    }
    co_return CallSignalResult::fromTlv(co_await client.request(RequestType::sendCallSignal, fields));
}

QCoro::Task<GroupCallRoomResult> CallRequests::createGroupCallRoom(TalvoProtocolClient &client, qint64 conversationId)
{
    const QList<TlvField> fields{{2, TlvValue:: id(conversationId)}};
    co_return GroupCallRoomResult::fromTlv(co_await client.request(RequestType::createGroupCallRoom, fields));
}

QCoro::Task<GroupCallParticipantResult> CallRequests::_roomRequest(TalvoProtocolClient &client, quint8 type, QString roomId,
                                                                   bool withMediaAccess)
{
    const QList<TlvField> fields{{2, TlvValue::string(roomId)}};
    co_return GroupCallParticipantResult::fromTlv(co_await client.request(type, fields), withMediaAccess);
}

QCoro::Task<GroupCallParticipantResult> CallRequests::joinGroupCallRoom(TalvoProtocolClient &client, QString roomId)
{
    return _roomRequest(client, RequestType::joinGroupCallRoom, std::move(roomId), true);
}

QCoro::Task<GroupCallParticipantResult> CallRequests::leaveGroupCallRoom(TalvoProtocolClient &client, QString roomId)
{
    return _roomRequest(client, RequestType::leaveGroupCallRoom, std::move(roomId), false);
}

QCoro::Task<GroupCallParticipantResult> CallRequests::endGroupCallRoom(TalvoProtocolClient &client, QString roomId)
{
    return _roomRequest(client, RequestType::endGroupCallRoom, std::move(roomId), false);
}

QCoro::Task<bool> CallRequests::syncGroupCallRoom(TalvoProtocolClient &client, qint64 conversationId)
{
    const QList<TlvField> fields{{2, TlvValue:: id(conversationId)}};
    const TlvMap reply = co_await client.request(RequestType::syncGroupCallRoom, fields);
    co_return reply.required(3, TlvValue::readFlag);
}
