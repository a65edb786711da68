#include "protocol/GroupCallStateEvent.h"

#include "protocol/TlvValue.h"

GroupCallStateEvent GroupCallStateEvent::fromTlv(const TlvMap &fields)
{
    GroupCallStateEvent e;
    e.roomId = fields.required(1, TlvValue::readString);
    e.conversationId = fields.required(2, TlvValue::readUint64);
    e.state = fields.required(3, TlvValue::readUint8);
    e.actorUin = fields.required(4, TlvValue::readUint64);
    e.at = fields.required(5, TlvValue::readTime);
    e.title = fields.required(6, TlvValue::readString);
    e.participantCount = fields.required(7, TlvValue::readUint16);
    e.starterUin = fields.required(8, TlvValue::readUint64);
    return e;
}
