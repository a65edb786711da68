#include "protocol/CallEvent.h"

#include "protocol/TlvValue.h"

CallEvent CallEvent::fromTlv(const TlvMap &fields)
{
    CallEvent e;
    e.callId = fields.required(1, TlvValue::readString);
    e.conversationId = fields.required(2, TlvValue::readUint64);
    e.peerUin = fields.required(3, TlvValue::readUint64);
    e.mediaType = CallMediaType(fields.required(4, TlvValue::readUint8));
    e.eventType = fields.required(5, TlvValue::readUint8);
    e.actorUin = fields.required(6, TlvValue::readUint64);
    e.at = fields.required(7, TlvValue::readTime);
    e.iceServers = CallIceServer::listFromTlv(fields, 8);
    return e;
}
