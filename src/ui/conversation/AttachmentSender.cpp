/*
 * Maps an attachment's kind to the matching chat service call and handles the files around it.
 * Going out, a path is classified by its extension and send() awaits one service call, while
 * pasted image bytes first become a file through stageClipboardImage(). Coming in, suggestedName()
 * looks for a stored media name and otherwise hands over to fallbackName(). No state is kept
 * between calls.
 */
#include "ui/conversation/AttachmentSender.h"

#include "chat/ChatService.h"
#include "platform/FileSystemException.h"
#include "settings/StoragePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>

namespace AttachmentSender {

namespace {

// Matches on the extension alone, so the content is not read and a misnamed file gets the type of
// its name. Lower case lets the prefix tests in kindForMedia() compare directly.
QString mimeOf(const QString &path) { return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toLower(); }

} // namespace

AttachmentKind kindForDrop(const QString &path) { return kindForMedia(path).value_or(AttachmentKind::file); }

std::optional<AttachmentKind> kindForMedia(const QString &path)
{
    const QString mime = mimeOf(path);
    if (mime.startsWith(QStringLiteral("image/"))) {
        return AttachmentKind::image;
    }
    if (mime.startsWith(QStringLiteral("video/"))) {
        return AttachmentKind::video;
    }
    return std::nullopt;
}

QCoro::Task<> send(ChatService &chat, qint64 conversationId, QString file, AttachmentKind kind,
                   std::optional<QString> caption, std::optional<qint64> replyTo, std::function<void()> staged)
{
    // The caption reaches the service for images alone, and the staged callback for voice notes
    // alone; for other kinds both are dropped.
    switch (kind) {
    case AttachmentKind::image:
        co_await chat.sendImage(std::move(caption), conversationId, std::move(file), replyTo);
        break;
    case AttachmentKind::video:
        co_await chat.sendVideo(conversationId, std::move(file), replyTo);
        break;
    case AttachmentKind::file:
        co_await chat.sendFile(conversationId, std::move(file), replyTo);
        break;
    case AttachmentKind::voice:
        co_await chat.sendVoiceNote(conversationId, std::move(file), replyTo, std::move(staged));
        break;
    }
}

QString stageClipboardImage(const QString &dataRoot, const QByteArray &png, qint64 nowUs)
{
    if (png.isEmpty()) {
        return {};
    }
    const QString folder = QDir(dataRoot).filePath(QStringLiteral("clipboard-staging"));
    if (!QDir().mkpath(folder)) {
        throw FileSystemException(QStringLiteral("Cannot create the staging folder"), folder);
    }
    // Two pastes within one tick each keep their own copy.
    QString path = QDir(folder).filePath(QStringLiteral("clipboard-%1.png").arg(nowUs));
    // The suffix starts at 2: if clipboard-5000.png exists, the next candidate is
    // clipboard-5000-2.png, then clipboard-5000-3.png.
    for (int n = 2; QFileInfo::exists(path); ++n) {
        path = QDir(folder).filePath(QStringLiteral("clipboard-%1-%2.png").arg(nowUs).arg(n));
    }
    QSaveFile out(path);
    // The short-circuit order matters: commit() runs only after a complete write, so a failure
    // leaves no partial image under the final name.
    if (!out.open(QIODevice::WriteOnly) || out.write(png) != png.size() || !out.commit()) {
        throw FileSystemException(QStringLiteral("Cannot write the pasted image"), path);
    }
    return path;
}

QString fallbackName(const LocalMessage &message)
{
    const QString text = message.textContent().value_or(QString()).trimmed();
    if (!text.isEmpty()) {
        return StoragePaths::safePlatformFileName(text);
    }
    const QString id = QString::number(message.messageId());
    // Message 57 becomes photo_57.jpg for type 1 and attachment_57 for a type without its own
    // case.
    switch (message.contentType()) {
    case 1:
        return QStringLiteral("photo_%1.jpg").arg(id);
    case 3:
        return QStringLiteral("file_%1").arg(id);
    case 4:
        return QStringLiteral("voice_%1.m4a").arg(id);
    default:
        return QStringLiteral("attachment_%1").arg(id);
    }
}

QCoro::Task<QString> suggestedName(ChatService *chat, LocalMessage message)
{
    // Without a service or a media reference there is nothing to look up, and the name comes from
    // the message alone.
    if (chat && message.mediaRef() && !message.mediaRef()->isEmpty()) {
        const auto entry = co_await chat->getMediaEntry(*message.mediaRef());
        const QString stored = entry ? entry->fileName().value_or(QString()).trimmed() : QString();
        // A missing entry, a missing name and a blank name all end up empty here and fall through
        // to fallbackName().
        if (!stored.isEmpty()) {
            co_return StoragePaths::safePlatformFileName(stored);
        }
    }
    co_return fallbackName(message);
}

} // namespace AttachmentSender
