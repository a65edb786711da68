#include "protocol/CallActionResult.h"

#include "protocol/TlvValue.h"

CallActionResult CallActionResult::fromTlv(const TlvMap &fields)
{
    fields.required(2, TlvValue::readString); // checked, not kept
    fields.required(3, TlvValue::readUint8);  // checked, not kept
    return CallActionResult{fields.required(4, TlvValue::readTime)};
}
