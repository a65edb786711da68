#include "protocol/ProfileNotifyEvent.h"

#include "protocol/TlvValue.h"

ProfileNotifyEvent ProfileNotifyEvent::fromTlv(const TlvMap &fields)
{
    ProfileNotifyEvent e;
    e.uin = fields.required(1, TlvValue::readUint64);
    e.displayName = fields.required(2, TlvValue::readString);
    e.username = fields.optional(3, TlvValue::readString);
    e.avatarRef = fields.optional(4, TlvValue::readString);
    fields.optional(5, TlvValue::readUint8); // checked when present, not kept
    return e;
}
