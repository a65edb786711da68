#include "protocol/MessagingMessages.h"

#include "protocol/MessageFieldReader.h"
#include "protocol/TlvValue.h"

HistoryMessage HistoryMessage::fromTlv(const TlvMap &fields, qint64 pageConversationId)
{
    HistoryMessage m;
    m.messageId = fields.required(1, TlvValue::readUint64);
    m.seq = fields.required(2, TlvValue::readUint64);
    m.conversationId = fields.optional(3, TlvValue::readUint64).value_or(pageConversationId);
    m.senderUin = fields.required(4, TlvValue::readUint64);
    m.createdAt = fields.required(5, TlvValue::readTime);
    readMessageBody(fields, m);
    return m;
}
