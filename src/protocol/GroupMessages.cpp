#include "protocol/GroupMessages.h"

#include "protocol/EmbeddedList.h"
#include "protocol/GroupMember.h"
#include "protocol/TlvValue.h"

CreateGroupResult CreateGroupResult::fromTlv(const TlvMap &fields)
{
    CreateGroupResult r;
    r.conversationId = fields.required(2, TlvValue::readUint64);
    r.title = fields.required(3, TlvValue::readString);
    readEmbeddedList(fields, 5, GroupMember::fromTlv); // checked, not kept: the members are listed on request
    return r;
}
