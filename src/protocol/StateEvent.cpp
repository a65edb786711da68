#include "protocol/StateEvent.h"

#include "protocol/TlvValue.h"

namespace {

std::optional<int> optionalByte(const TlvMap &fields, quint16 tag)
{
    if (const auto value = fields.optional(tag, TlvValue::readUint8)) {
        return *value;
    }
    return std::nullopt;
}

} // namespace

StateEvent StateEvent::fromTlv(const TlvMap &fields)
{
    StateEvent e;
    fields.required(1, TlvValue::readUint64); // checked, not kept
    e.kind = fields.required(2, TlvValue::readUint16);
    fields.required(3, TlvValue::readTime); // checked, not kept
    e.targetUin = fields.optional(4, TlvValue::readUint64);
    e.conversationId = fields.required(5, TlvValue::readUint64);
    if (const auto details = fields.value(6)) {
        const TlvMap nested = fields.nested(*details);
        e.conversationType = optionalByte(nested, 1).value_or(0);
        nested.optional(2, TlvValue::readUint64); // checked when present, not kept
        e.role = optionalByte(nested, 3);
        e.title = nested.optional(4, TlvValue::readString);
        e.canSendMessages = nested.optional(5, TlvValue::readFlag);
        nested.optional(6, TlvValue::readUint8); // checked when present, not kept
        e.avatarRef = nested.optional(7, TlvValue::readString);
    }
    return e;
}
