#include "protocol/CallSignalEvent.h"

#include "protocol/TlvValue.h"

CallSignalEvent CallSignalEvent::fromTlv(const TlvMap &fields)
{
    CallSignalEvent e;
    e.callId = fields.required(1, TlvValue::readString);
    e.conversationId = fields.required(2, TlvValue::readUint64);
    e.signalType = CallSignalType(fields.required(3, TlvValue::readUint8));
    e.actorUin = fields.required(4, TlvValue::readUint64);
    fields.required(5, TlvValue::readTime); // checked, not kept
    e.sdp = fields.optional(6, TlvValue::readString);
    e.candidate = fields.optional(7, TlvValue::readString);
    e.sdpMid = fields.optional(8, TlvValue::readString);
    if (const auto index = fields.optional(9, TlvValue::readUint16)) {
        e.sdpMLineIndex = *index;
    }
    return e;
}
