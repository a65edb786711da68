#pragma once

#include "ui/conversation/DialogTextHelpers.h"
#include "ui/conversation/MessageWindow.h"
#include "db/LocalMessageTranscript.h"
#include "ui/message/MessageBubbleData.h"

#include <QSet>

#include <functional>
#include <optional>

// Everything a message row needs besides its message, read once per redraw.
struct MessageRowContext
{
    const DialogNames *names = nullptr;
    const MessageWindow *window = nullptr;
    QSet<qint64> selected;
    std::optional<qint64> highlighted;
    bool autoDownloadPhotos = true;
    bool linkPreviewsEnabled = true;
    // Lookups of the chat service; absent ones answer nothing.
    std::function<std::optional<QString>(const QString &uin)> avatarPathForUin;
    std::function<bool(const QString &uin)> hasPrivateNote;
    // Whether the outbox row of that client message id failed for good.
    std::function<bool(const QString &clientMessageId)> outboxRowFailed;

    bool selectionMode() const { return !selected.isEmpty(); }
};

// The bubble inputs of one history message: what it shows, its marks, and which of its gestures
// lead somewhere.
namespace MessageRowBuilder {

MessageBubbleData build(const LocalMessage &message, const MessageRowContext &context);
std::optional<MessageReplyPreviewData> replyPreview(const LocalMessage &message, const MessageRowContext &context);
std::optional<MessageForwardHeaderData> forwardHeader(const LocalMessage &message, const DialogNames &names);
// The UIN the forward header names: the author of the forwarded message, but the forwarder (the
// message's sender) when the user wrote it and somebody else forwarded it into a conversation whose
// bubbles name no sender, where "Me" would read as the user having sent it. None without an author
// or with author "0".
std::optional<QString> forwardHeaderUin(const LocalMessage &message, const DialogNames &names);
// Whether the message's row reads a transcript: a video or voice note with media, outside selection.
bool showsTranscript(const LocalMessage &message, const MessageRowContext &context);
// The card under a transcribed message: its "state" ("ready", "running" or "error") and "text";
// empty while there is no transcript.
QVariantMap transcriptCard(const std::optional<LocalMessageTranscript> &transcript);

} // namespace MessageRowBuilder
