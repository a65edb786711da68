#include "protocol/EditMessageAckResult.h"

#include "protocol/MessageFieldReader.h"
#include "protocol/TlvValue.h"

EditMessageAckResult EditMessageAckResult::fromTlv(const TlvMap &fields)
{
    EditMessageAckResult r;
    r.editVersion = fields.required(3, TlvValue::readUint32);
    r.editedAt = fields.required(4, TlvValue::readTime);
    readLinkPreview(fields, r);
    return r;
}
