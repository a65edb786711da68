#pragma once

#include "protocol/MessageReactionEntry.h"
#include "protocol/TlvMap.h"
#include "protocol/TlvValue.h"

// The server's link preview (tags 22 to 26) of a message, a send result or an edit result.
template<typename Record>
void readLinkPreview(const TlvMap &fields, Record &r)
{
    r.linkPreviewUrl = fields.optional(22, TlvValue::readString);
    r.linkPreviewTitle = fields.optional(23, TlvValue::readString);
    r.linkPreviewDescription = fields.optional(24, TlvValue::readString);
    r.linkPreviewSiteName = fields.optional(25, TlvValue::readString);
    r.linkPreviewImageRef = fields.optional(26, TlvValue::readString);
}

// The fields that a pushed message and a history item share (everything after the message's
// id, position, conversation, sender and time), read into either record.
template<typename Message>
void readMessageBody(const TlvMap &fields, Message &m)
{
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
    readLinkPreview(fields, m);
}
