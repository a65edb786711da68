#include "protocol/CallIceServer.h"

#include "protocol/TlvValue.h"

CallIceServer CallIceServer::fromTlv(const TlvMap &fields)
{
    CallIceServer s;
    s.url = fields.required(1, TlvValue::readString);
    s.username = fields.optional(2, TlvValue::readString);
    s.credential = fields.optional(3, TlvValue::readString);
    return s;
}

QList<CallIceServer> CallIceServer::listFromTlv(const TlvMap &fields, quint16 tag)
{
    QList<CallIceServer> servers;
    if (const auto value = fields.value(tag)) {
        for (const auto item : TlvValue::parseEmbeddedList(*value)) {
            servers.append(fromTlv(fields.nested(item)));
        }
    }
    return servers;
}
