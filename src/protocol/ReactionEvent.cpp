#include "protocol/ReactionEvent.h"

#include "protocol/TlvValue.h"

ReactionEvent ReactionEvent::fromTlv(const TlvMap &fields)
{
    ReactionEvent e;
    e.conversationId = fields.required(1, TlvValue::readUint64);
    e.messageId = fields.required(2, TlvValue::readUint64);
    e.reactorUin = fields.required(3, TlvValue::readUint64);
    e.emoji = fields.required(4, TlvValue::readString);
    e.removed = fields.required(5, TlvValue::readFlag);
    e.at = fields.required(6, TlvValue::readTime);
    return e;
}
