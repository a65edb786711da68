#include "protocol/IncomingMessage.h"

#include "protocol/TlvValue.h"

IncomingMessage IncomingMessage::fromTlv(const TlvMap &fields)
{
    IncomingMessage m;
    m.messageId = fields.required(1, TlvValue::readUint64);
    m.seq = fields.required(2, TlvValue::readUint64);
    m.conversationId = fields.required(3, TlvValue::readUint64);
    m.senderUin = fields.required(4, TlvValue::readUint64);
    m.createdAt = fields.required(5, TlvValue::readTime);
    m.contentType = fields.optional(6, TlvValue::readUint8).value_or(0);
    m.text = fields.optional(7, TlvValue::readString);
    m.mediaRef = fields.optional(8, TlvValue::readString);
    m.replyTo = fields.optional(9, TlvValue::readUint64);
    m.forwardFromMessageId = fields.optional(10, TlvValue::readUint64);
    m.forwardAuthorUin = fields.optional(11, TlvValue::readUint64);
    m.forwardSourceConversationId = fields.optional(17, TlvValue::readUint64);
    if (const auto type = fields.optional(18, TlvValue::readUint8)) {
        m.forwardSourceConversationType = *type;
    }
    m.forwardSourceConversationTitle = fields.optional(19, TlvValue::readString);
    m.editVersion = fields.optional(14, TlvValue::readUint32).value_or(0);
    m.editedAt = fields.optional(15, TlvValue::readTime);
    m.ciphertext = fields.optional(50, TlvValue::readBytes);
    m.senderDeviceId = fields.optional(51, TlvValue::bytesToUuid);
    m.x3dhHeader = fields.optional(52, TlvValue::readBytes);
    m.reactions = MessageReactionEntry::listFromTlv(fields, 16);
    if (const auto type = fields.optional(20, TlvValue::readUint8)) {
        m.conversationType = *type;
    }
    m.conversationTitle = fields.optional(21, TlvValue::readString);
    m.linkPreviewUrl = fields.optional(22, TlvValue::readString);
    m.linkPreviewTitle = fields.optional(23, TlvValue::readString);
    m.linkPreviewDescription = fields.optional(24, TlvValue::readString);
    m.linkPreviewSiteName = fields.optional(25, TlvValue::readString);
    m.linkPreviewImageRef = fields.optional(26, TlvValue::readString);
    return m;
}
