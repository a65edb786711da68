#include "protocol/ReadReceiptEvent.h"

#include "protocol/TlvValue.h"

ReadReceiptEvent ReadReceiptEvent::fromTlv(const TlvMap &fields)
{
    ReadReceiptEvent e;
    e.conversationId = fields.required(1, TlvValue::readUint64);
    e.seq = fields.required(2, TlvValue::readUint64);
    e.readerUin = fields.required(3, TlvValue::readUint64);
    return e;
}
