#include "protocol/PrekeyLowEvent.h"

#include "protocol/TlvValue.h"

PrekeyLowEvent PrekeyLowEvent::fromTlv(const TlvMap &fields)
{
    PrekeyLowEvent e;
    e.deviceId = fields.required(1, TlvValue::bytesToUuid);
    fields.required(2, TlvValue::readUint32); // stock counts: checked, not kept
    fields.required(3, TlvValue::readUint32);
    return e;
}
