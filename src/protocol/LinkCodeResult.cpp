#include "protocol/LinkCodeResult.h"

#include "protocol/TlvValue.h"

LinkCodeResult LinkCodeResult::fromTlv(const TlvMap &fields)
{
    LinkCodeResult r;
    r.linkCode = fields.required(10, TlvValue::readString);
    r.linkSecret = fields.required(11, TlvValue::readString);
    r.lifetimeSeconds = fields.required(12, TlvValue::readUint32);
    return r;
}
