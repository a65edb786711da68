#include "protocol/MessagingMessages.h"

#include "protocol/MessageFieldReader.h"
#include "protocol/TlvValue.h"

SendMessageResult SendMessageResult::fromTlv(const TlvMap &fields)
{
    SendMessageResult r;
    r.messageId = fields.required(2, TlvValue::readUint64);
    r.seq = fields.required(3, TlvValue::readUint64);
    r.createdAt = fields.required(4, TlvValue::readTime);
    r.conversationId = fields.required(5, TlvValue::readUint64);
    readLinkPreview(fields, r);
    return r;
}

EditMessageAckResult EditMessageAckResult::fromTlv(const TlvMap &fields)
{
    EditMessageAckResult r;
    r.editVersion = fields.required(3, TlvValue::readUint32);
    r.editedAt = fields.required(4, TlvValue::readTime);
    readLinkPreview(fields, r);
    return r;
}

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

HistoryResult HistoryResult::fromTlv(const TlvMap &fields)
{
    HistoryResult r;
    const qint64 conversationId = fields.required(2, TlvValue::readUint64);
    r.hasMore = fields.optional(4, TlvValue::readFlag).value_or(false);
    fields.optional(5, TlvValue::readUint64); // checked when present, not kept
    if (const auto list = fields.value(3)) {
        for (const auto item : TlvValue::parseEmbeddedList(*list)) {
            r.messages.append(HistoryMessage::fromTlv(fields.nested(item), conversationId));
        }
    }
    return r;
}
