#include "protocol/StartPmResult.h"

#include "protocol/TlvValue.h"

StartPmResult StartPmResult::fromTlv(const TlvMap &fields)
{
    StartPmResult r;
    r.conversationId = fields.required(2, TlvValue::readUint64);
    r.peerUin = fields.required(3, TlvValue::readUint64);
    r.isBot = fields.optional(4, TlvValue::readFlag).value_or(false);
    return r;
}
