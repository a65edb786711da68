#include "protocol/EditMessageEvent.h"

#include "protocol/TlvValue.h"

EditMessageEvent EditMessageEvent::fromTlv(const TlvMap &fields)
{
    EditMessageEvent e;
    e.conversationId = fields.required(1, TlvValue::readUint64);
    e.messageId = fields.required(2, TlvValue::readUint64);
    fields.required(3, TlvValue::readUint64); // the editor's UIN: checked, not kept
    e.text = fields.required(4, TlvValue::readString);
    e.editVersion = fields.required(6, TlvValue::readUint32);
    e.editedAt = fields.required(7, TlvValue::readTime);
    e.linkPreviewUrl = fields.optional(22, TlvValue::readString);
    e.linkPreviewTitle = fields.optional(23, TlvValue::readString);
    e.linkPreviewDescription = fields.optional(24, TlvValue::readString);
    e.linkPreviewSiteName = fields.optional(25, TlvValue::readString);
    e.linkPreviewImageRef = fields.optional(26, TlvValue::readString);
    return e;
}
