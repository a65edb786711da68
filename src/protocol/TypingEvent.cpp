#include "protocol/TypingEvent.h"

#include "protocol/TlvValue.h"

TypingEvent TypingEvent::fromTlv(const TlvMap &fields)
{
    TypingEvent e;
    e.conversationId = fields.required(1, TlvValue::readUint64);
    e.uin = fields.required(2, TlvValue::readUint64);
    e.isTyping = fields.required(3, TlvValue::readFlag);
    return e;
}
