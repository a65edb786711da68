#include "protocol/SendMessageResult.h"

#include "protocol/MessageFieldReader.h"
#include "protocol/TlvValue.h"

SendMessageResult SendMessageResult::fromTlv(const TlvMap &fields)
{
    SendMessageResult r;
    r.messageId = fields.required(2, TlvValue::readUint64);
    r.seq = fields.required(3, TlvValue::readUint64);
    r.createdAt = fields.required(4, TlvValue::readTime);
    r.conversationId = fields.required(5, TlvValue::readUint64);
    readLinkPreview(fields, r);
    return r;
}
