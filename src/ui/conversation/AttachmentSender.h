#pragma once

#include "db/LocalMessage.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

class ChatService;

// What kind of message an attachment becomes; it picks the chat service call and is never stored.
enum class AttachmentKind : quint8 { image, video, file, voice };

// Sends one attachment to a conversation and knows the file-side rules around it: the kind of a
// path, the staged copy of a pasted image, and the name a received attachment is saved under.
namespace AttachmentSender {

// Image for an "image/" type of the name, video for "video/", else file (also for an unknown type).
AttachmentKind kindForDrop(const QString &path);
// Image or video by the name's type; none for anything else.
std::optional<AttachmentKind> kindForMedia(const QString &path);

// The chat service call of the kind; completes when the attachment was delivered or queued.
// `staged` hears when the service holds its own copy of a voice note.
QCoro::Task<> send(ChatService &chat, qint64 conversationId, QString file, AttachmentKind kind,
                   std::optional<QString> caption, std::optional<qint64> replyTo, std::function<void()> staged = {});

// Writes PNG bytes of the clipboard to a new "clipboard-<µs>.png" in the staging folder under the
// data root and gives its path; none for no bytes. Throws when the file cannot be written.
QString stageClipboardImage(const QString &dataRoot, const QByteArray &png, qint64 nowUs);

// The stored media name, else the text, else a name by content type, made safe for the file
// system before any dialog or share sees it.
QCoro::Task<QString> suggestedName(ChatService *chat, LocalMessage message);
// The same without the stored media name.
QString fallbackName(const LocalMessage &message);

} // namespace AttachmentSender
