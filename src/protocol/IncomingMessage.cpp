#include "protocol/IncomingMessage.h"

#include "protocol/MessageFieldReader.h"
#include "protocol/TlvValue.h"

IncomingMessage IncomingMessage::fromTlv(const TlvMap &fields)
{
    IncomingMessage m;
    m.messageId = fields.required(1, TlvValue::readUint64);
    m.seq = fields.required(2, TlvValue::readUint64);
    m.conversationId = fields.required(3, TlvValue::readUint64);
    m.senderUin = fields.required(4, TlvValue::readUint64);
    m.createdAt = fields.required(5, TlvValue::readTime);
    readMessageBody(fields, m);
    if (const auto type = fields.optional(20, TlvValue::readUint8)) {
        m.conversationType = *type;
    }
    m.conversationTitle = fields.optional(21, TlvValue::readString);
    return m;
}
