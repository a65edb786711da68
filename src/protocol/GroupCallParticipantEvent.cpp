#include "protocol/GroupCallParticipantEvent.h"

#include "protocol/TlvValue.h"

GroupCallParticipantEvent GroupCallParticipantEvent::fromTlv(const TlvMap &fields)
{
    GroupCallParticipantEvent e;
    e.roomId = fields.required(1, TlvValue::readString);
    e.conversationId = fields.required(2, TlvValue::readUint64);
    e.kind = fields.required(3, TlvValue::readUint8);
    e.participantUin = fields.required(4, TlvValue::readUint64);
    e.actorUin = fields.required(5, TlvValue::readUint64);
    e.at = fields.required(6, TlvValue::readTime);
    e.participantCount = fields.required(7, TlvValue::readUint16);
    return e;
}
