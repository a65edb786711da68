#include "protocol/DeleteMessagesEvent.h"

#include "protocol/TlvValue.h"

DeleteMessagesEvent DeleteMessagesEvent::fromTlv(const TlvMap &fields)
{
    DeleteMessagesEvent e;
    e.conversationId = fields.required(1, TlvValue::readUint64);
    e.messageIds = fields.required(2, TlvValue::parseUint64List);
    // Who deleted, when and in which scope: checked, not kept.
    fields.required(3, TlvValue::readUint64);
    fields.required(4, TlvValue::readTime);
    fields.required(5, TlvValue::readUint8);
    return e;
}
