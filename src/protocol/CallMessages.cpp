#include "protocol/CallMessages.h"

#include "protocol/TlvValue.h"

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
