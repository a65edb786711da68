#include "protocol/CreateChannelResult.h"

#include "protocol/TlvValue.h"

CreateChannelResult CreateChannelResult::fromTlv(const TlvMap &fields)
{
    CreateChannelResult r;
    r.conversationId = fields.required(2, TlvValue::readUint64);
    r.title = fields.required(3, TlvValue::readString);
    fields.required(4, TlvValue::readUint32); // checked, not kept
    return r;
}
