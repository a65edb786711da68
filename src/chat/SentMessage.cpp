/*
 * Merges an outbox row with the server's reply to it: ids, seq and time come from the reply, the
 * content from the row, and the link preview fields from whichever side has them.
 */
#include "chat/SentMessage.h"

namespace SentMessage {

LocalMessage fromReply(const OutboxMessage &row, const SendMessageResult &reply,
                       const std::optional<LinkPreviewSnapshot> &preview, const QString &ownUin,
                       std::optional<QString> sentMediaRef)
{
    LocalMessage::Fields fields;
    fields.messageId = reply.messageId;
    fields.conversationId = reply.conversationId;
    fields.seq = reply.seq;
    fields.senderUin = ownUin;
    fields.contentType = row.contentType();
    if (row.contentType() == 0) {
        // Text is stored exactly as written, while a caption is trimmed and a blank one left
        // unset: two spaces sent with an image give no text at all.
        fields.textContent = row.textContent();
    } else if (const QString caption = row.textContent().trimmed(); !caption.isEmpty()) {
        fields.textContent = caption;
    }
    fields.mediaRef = std::move(sentMediaRef);
    fields.replyTo = row.replyTo();
    applyLinkPreview(fields, reply, preview);
    fields.createdAtMs = reply.createdAt.toMSecsSinceEpoch();
    fields.editVersion = 0;
    fields.delivered = true;
    return LocalMessage(std::move(fields));
}

void applyLinkPreview(LocalMessage::Fields &fields, const SendMessageResult &reply,
                      const std::optional<LinkPreviewSnapshot> &preview)
{
    fields.linkPreviewUrl = preview ? std::optional<QString>(preview->url) : reply.linkPreviewUrl;
    // The fallback is made field by field: a preview with an address but no title keeps its own
    // address and takes the reply's title.
    fields.linkPreviewTitle = preview && preview->title ? preview->title : reply.linkPreviewTitle;
    fields.linkPreviewDescription =
        preview && preview->description ? preview->description : reply.linkPreviewDescription;
    fields.linkPreviewSiteName = preview && preview->siteName ? preview->siteName : reply.linkPreviewSiteName;
    fields.linkPreviewImageRef = reply.linkPreviewImageRef;
}

} // namespace SentMessage
