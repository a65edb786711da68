#include "protocol/CallMessages.h"

#include "protocol/TlvValue.h"

CallStartResult CallStartResult::fromTlv(const TlvMap &fields)
{
    CallStartResult r;
    r.callId = fields.required(2, TlvValue::readString);
    r.conversationId = fields.required(3, TlvValue::readUint64);
    r.peerUin = fields.required(4, TlvValue::readUint64);
    r.mediaType = CallMediaType(fields.required(5, TlvValue::readUint8));
    r.startedAt = fields.required(6, TlvValue::readTime);
    return r;
}

CallActionResult CallActionResult::fromTlv(const TlvMap &fields)
{
    fields.required(2, TlvValue::readString); // checked, not kept
    fields.required(3, TlvValue::readUint8);  // checked, not kept
    return CallActionResult{fields.required(4, TlvValue::readTime)};
}

CallSignalResult CallSignalResult::fromTlv(const TlvMap &fields)
{
    // The call, the signal type and the time are echoed; checked, not kept.
    fields.required(2, TlvValue::readString);
    fields.required(3, TlvValue::readUint8);
    fields.required(4, TlvValue::readTime);
    return {};
}

std::optional<GroupCallMediaAccess> GroupCallMediaAccess::fromReply(const TlvMap &fields, const QString &roomId)
{
    for (const quint16 tag : {7, 8, 9, 10}) {
        if (!fields.contains(tag)) {
            return std::nullopt;
        }
    }
    return GroupCallMediaAccess{roomId, fields.required(7, TlvValue::readString),
                                fields.required(8, TlvValue::readString)};
}

GroupCallRoomResult GroupCallRoomResult::fromTlv(const TlvMap &fields)
{
    GroupCallRoomResult r;
    r.roomId = fields.required(2, TlvValue::readString);
    r.conversationId = fields.required(3, TlvValue::readUint64);
    r.title = fields.required(4, TlvValue::readString);
    r.startedAt = fields.required(5, TlvValue::readTime);
    r.participantCount = fields.required(6, TlvValue::readUint16);
    r.mediaAccess = GroupCallMediaAccess::fromReply(fields, r.roomId);
    return r;
}

GroupCallParticipantResult GroupCallParticipantResult::fromTlv(const TlvMap &fields, bool withMediaAccess)
{
    GroupCallParticipantResult r;
    r.roomId = fields.required(2, TlvValue::readString);
    r.conversationId = fields.required(3, TlvValue::readUint64);
    r.at = fields.required(4, TlvValue::readTime);
    r.participantCount = fields.required(5, TlvValue::readUint16);
    if (withMediaAccess) {
        r.mediaAccess = GroupCallMediaAccess::fromReply(fields, r.roomId);
    }
    return r;
}
