#include "protocol/ContactMessages.h"

#include "protocol/TlvValue.h"

ContactInfo ContactInfo::fromUserReply(const TlvMap &fields)
{
    ContactInfo c;
    c.uin = fields.required(2, TlvValue::readUint64);
    c.displayName = fields.required(3, TlvValue::readString);
    c.username = fields.optional(4, TlvValue::readString);
    c.avatarRef = fields.optional(7, TlvValue::readString);
    c.isBot = fields.optional(6, TlvValue::readFlag).value_or(false);
    return c;
}

ContactInfo ContactInfo::fromContactItem(const TlvMap &fields)
{
    ContactInfo c;
    c.uin = fields.required(1, TlvValue::readUint64);
    c.displayName = fields.required(2, TlvValue::readString);
    c.username = fields.optional(3, TlvValue::readString);
    c.isOnline = fields.optional(4, TlvValue::readFlag).value_or(false);
    if (const auto lastSeenMs = fields.optional(5, TlvValue::readInt64); lastSeenMs && *lastSeenMs > 0) {
        c.lastSeenAt = fields.required(5, TlvValue::readTime);
    }
    c.isBot = fields.optional(6, TlvValue::readFlag).value_or(false);
    c.avatarRef = fields.optional(7, TlvValue::readString);
    return c;
}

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

CallPrivacyPolicyEntry CallPrivacyPolicyEntry::fromTlv(const TlvMap &fields)
{
    CallPrivacyPolicyEntry e;
    e.uin = fields.required(1, TlvValue::readUint64);
    e.policy = fields.required(2, TlvValue::readUint8);
    return e;
}

StartPmResult StartPmResult::fromTlv(const TlvMap &fields)
{
    StartPmResult r;
    r.conversationId = fields.required(2, TlvValue::readUint64);
    r.peerUin = fields.required(3, TlvValue::readUint64);
    r.isBot = fields.optional(4, TlvValue::readFlag).value_or(false);
    return r;
}
