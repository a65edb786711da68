#include "protocol/CallStartResult.h"

#include "protocol/TlvValue.h"

CallStartResult CallStartResult::fromTlv(const TlvMap &fields)
{
    CallStartResult r;
    r.callId = fields.required(2, TlvValue::readString);
    r.conversationId = fields.required(3, TlvValue::readUint64);
    r.peerUin = fields.required(4, TlvValue::readUint64);
    r.mediaType = fields.required(5, TlvValue::readUint8);
    r.startedAt = fields.required(6, TlvValue::readTime);
    return r;
}
