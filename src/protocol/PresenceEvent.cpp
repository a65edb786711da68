#include "protocol/PresenceEvent.h"

#include "protocol/TlvValue.h"

PresenceEvent PresenceEvent::fromTlv(const TlvMap &fields)
{
    PresenceEvent e;
    e.uin = fields.required(1, TlvValue::readUint64);
    e.isOnline = fields.required(2, TlvValue::readFlag);
    if (const auto ms = fields.optional(3, TlvValue::readInt64); ms && *ms > 0) {
        e.lastSeenAt = fields.required(3, TlvValue::readTime);
    }
    return e;
}
