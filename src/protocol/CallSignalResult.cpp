#include "protocol/CallSignalResult.h"

#include "protocol/TlvValue.h"

CallSignalResult CallSignalResult::fromTlv(const TlvMap &fields)
{
    // The call, the signal type and the time are echoed; checked, not kept.
    fields.required(2, TlvValue::readString);
    fields.required(3, TlvValue::readUint8);
    fields.required(4, TlvValue::readTime);
    return {};
}
