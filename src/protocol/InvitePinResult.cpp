#include "protocol/InvitePinResult.h"

#include "protocol/TlvValue.h"

InvitePinResult InvitePinResult::fromTlv(const TlvMap &fields)
{
    InvitePinResult r;
    r.pin = fields.required(13, TlvValue::readString);
    r.lifetimeSeconds = fields.required(14, TlvValue::readUint32);
    return r;
}
