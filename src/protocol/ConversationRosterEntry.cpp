#include "protocol/ConversationRosterEntry.h"

#include "protocol/TlvValue.h"

ConversationRosterEntry ConversationRosterEntry::fromTlv(const TlvMap &fields)
{
    ConversationRosterEntry e;
    e.conversationId = fields.required(1, TlvValue::readUint64);
    e.type = fields.required(2, TlvValue::readUint8);
    e.title = fields.optional(3, TlvValue::readString);
    e.peerUin = fields.optional(4, TlvValue::readUint64);
    e.avatarRef = fields.optional(9, TlvValue::readString);
    e.isBot = fields.optional(5, TlvValue::readFlag).value_or(false);
    if (const auto role = fields.optional(6, TlvValue::readUint8)) {
        e.role = *role;
    }
    e.canSendMessages = fields.optional(7, TlvValue::readFlag).value_or(true);
    return e;
}
