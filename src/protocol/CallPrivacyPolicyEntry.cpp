#include "protocol/CallPrivacyPolicyEntry.h"

#include "protocol/TlvValue.h"

CallPrivacyPolicyEntry CallPrivacyPolicyEntry::fromTlv(const TlvMap &fields)
{
    CallPrivacyPolicyEntry e;
    e.uin = fields.required(1, TlvValue::readUint64);
    e.policy = fields.required(2, TlvValue::readUint8);
    return e;
}
