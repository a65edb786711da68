#include "protocol/GroupMessages.h"

#include "protocol/EmbeddedList.h"
#include "protocol/TlvValue.h"

GroupMember GroupMember::fromTlv(const TlvMap &fields)
{
    GroupMember m;
    m.uin = fields.required(1, TlvValue::readUint64);
    m.displayName = fields.required(2, TlvValue::readString);
    m.role = fields.required(3, TlvValue::readUint8);
    m.avatarRef = fields.optional(7, TlvValue::readString);
    m.canSendMessages = fields.optional(4, TlvValue::readFlag).value_or(true);
    m.banned = fields.optional(5, TlvValue::readFlag).value_or(false);
    m.isActive = fields.optional(6, TlvValue::readFlag).value_or(true);
    return m;
}

CreateGroupResult CreateGroupResult::fromTlv(const TlvMap &fields)
{
    CreateGroupResult r;
    r.conversationId = fields.required(2, TlvValue::readUint64);
    r.title = fields.required(3, TlvValue::readString);
    readEmbeddedList(fields, 5, GroupMember::fromTlv); // checked, not kept: the members are listed on request
    return r;
}

CreateChannelResult CreateChannelResult::fromTlv(const TlvMap &fields)
{
    CreateChannelResult r;
    r.conversationId = fields.required(2, TlvValue::readUint64);
    r.title = fields.required(3, TlvValue::readString);
    fields.required(4, TlvValue::readUint32); // checked, not kept
    return r;
}
