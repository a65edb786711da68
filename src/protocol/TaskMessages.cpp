#include "protocol/TaskMessages.h"

#include "protocol/TlvValue.h"

TaskConversationInfo TaskConversationInfo::fromTlv(const TlvMap &fields)
{
    TaskConversationInfo t;
    t.conversationId = fields.required(1, TlvValue::readUint64);
    t.parentConversationId = fields.required(2, TlvValue::readUint64);
    t.title = fields.required(3, TlvValue::readString);
    t.ownerUin = fields.required(4, TlvValue::readUint64);
    t.assigneeUin = fields.optional(5, TlvValue::readUint64);
    t.status = fields.required(6, TlvValue::readUint8);
    t.description = fields.optional(7, TlvValue::readString);
    t.dueAt = fields.optional(8, TlvValue::readTime);
    t.createdAt = fields.required(9, TlvValue::readTime);
    t.updatedAt = fields.required(10, TlvValue::readTime);
    t.sourceMessageId = fields.optional(11, TlvValue::readUint64);
    return t;
}
