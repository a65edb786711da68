#pragma once

#include "db/LocalMessage.h"
#include "db/OutboxMessage.h"
#include "protocol/LinkPreviewSnapshot.h"
#include "protocol/MessagingMessages.h"

#include <optional>

// The user's own message as stored once the server has acknowledged an outbox row: where the reply
// put it, the row's content, the media reference that went out (a media row's staged reference
// never does) and the link preview resolved here, else the server's.
namespace SentMessage {

LocalMessage fromReply(const OutboxMessage &row, const SendMessageResult &reply,
                       const std::optional<LinkPreviewSnapshot> &preview, const QString &ownUin,
                       std::optional<QString> sentMediaRef = std::nullopt);

// The link preview of a sent message: the one resolved here where set, else the server's.
void applyLinkPreview(LocalMessage::Fields &fields, const SendMessageResult &reply,
                      const std::optional<LinkPreviewSnapshot> &preview);

} // namespace SentMessage
