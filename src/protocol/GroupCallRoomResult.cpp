#include "protocol/GroupCallRoomResult.h"

#include "protocol/TlvValue.h"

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
