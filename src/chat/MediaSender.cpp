/*
 * Takes a picked file through checks, a private copy, the outbox and a first delivery attempt. The
 * four public sends differ in the content type, file test and row text they put into a Send, and
 * share the path behind it. Staging makes a client message id from which both the copy's folder
 * and the media reference derive, and enqueues the row last, so a queued row has its file and its
 * entry. If staging fails after the copy, the copy and the entry are taken back.
 */
#include "chat/MediaSender.h"

#include "chat/ConversationSecurity.h"
#include "chat/MediaCacheNames.h"
#include "e2e/E2eMediaBlob.h"
#include "media/MediaCache.h"
#include "media/MediaService.h"
#include "media/MediaTransferException.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "platform/FileSystemException.h"
#include "platform/PrivateFile.h"
#include "protocol/TalvoProtocolException.h"
#include "settings/StoragePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A path whose type is unknown yields an empty string, which fails both tests.
void requireType(const QString &file, bool image)
{
    const QString type = MediaAccess::mimeTypeForPath(file).value_or(QString());
    if (image) {
        if (type != QLatin1String("image/jpeg") && type != QLatin1String("image/png")
            && type != QLatin1String("image/webp")) {
            throw MediaTransferException(QStringLiteral("unsupported_image_format"));
        }
    } else if (!type.startsWith(QLatin1String("video/"))) {
        throw MediaTransferException(QStringLiteral("unsupported_video_format"));
    }
}

// Takes the last part of the path: "/a/b.mp4" gives "b.mp4", while a path ending in a slash has no
// last part and gives the fallback.
QString nameOr(const QString &file, const QString &fallback)
{
    const QString name = QFileInfo(file).fileName();
    return name.isEmpty() ? fallback : name;
}

// As the upload would: an encrypted blob is larger than its file by its framing.
void refuseSize(const QFileInfo &file, bool encrypted)
{
    if (!file.isFile()) {
        return; // Staging says what is wrong with it.
    }
    // With an upload limit L and an overhead H, a file to be encrypted may hold at most L - H
    // bytes, as its blob then reaches exactly L.
    const qint64 limit = MediaService::maxUploadBytes - (encrypted ? E2eMediaBlob::overhead : 0);
    if (file.size() < 1) {
        throw MediaTransferException(QStringLiteral("empty_attachment"));
    }
    if (file.size() > limit) {
        throw MediaTransferException(QStringLiteral("attachment_too_large"));
    }
}

} // namespace

MediaSender::MediaSender(std::shared_ptr<ChatContext> context, std::shared_ptr<Outbox> outbox,
                         std::shared_ptr<MediaAccess> access)
    : _context(std::move(context)), _outbox(std::move(outbox)), _access(std::move(access))
{}

// Depends on the id alone, so the reference can be derived again from a row's id.
QString MediaSender::outboxMediaRefFor(const QString &clientMessageId)
{
    return MediaCacheNames::stagedMediaRef(clientMessageId);
}

QCoro::Task<> MediaSender::sendImage(std::optional<QString> caption, qint64 conversationId, QString file,
                                     std::optional<qint64> replyTo)
{
    // A local, not a braced list inside the co_await: GCC 12 destroys such a temporary twice.
    const Send send{1, TypeTest::image, conversationId, file, replyTo, caption.value_or(QString()).trimmed()};
    co_await _send(send);
}

QCoro::Task<> MediaSender::sendVideo(qint64 conversationId, QString file, std::optional<qint64> replyTo)
{
    // A video takes no caption; its file name becomes the row's text instead.
    const Send send{2, TypeTest::video, conversationId, file, replyTo, nameOr(file, QStringLiteral("video"))};
    co_await _send(send);
}

QCoro::Task<> MediaSender::sendFile(qint64 conversationId, QString file, std::optional<qint64> replyTo)
{
    const Send send{3, TypeTest::any, conversationId, file, replyTo, nameOr(file, QStringLiteral("attachment"))};
    co_await _send(send);
}

QCoro::Task<> MediaSender::sendVoiceNote(qint64 conversationId, QString file, std::optional<qint64> replyTo,
                                         std::function<void()> staged)
{
    // The row text stays empty here, so nothing of the recording's file name is put into it.
    const Send send{4, TypeTest::any, conversationId, file, replyTo, QString(), std::move(staged)};
    co_await _send(send);
}

// Whatever throws before the staging leaves neither a row nor a copy behind; once staging has
// returned, the row exists and its fate is up to the outbox.
QCoro::Task<> MediaSender::_send(Send send)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    context.ensureActive();
    const std::optional<LocalConversation> conversation = co_await context.store().getConversation(send.conversationId);
    context.ensureActive();
    if (!conversation) {
        throw TalvoProtocolException(QStringLiteral("Conversation not found."), 10);
    }
    if (send.test != TypeTest::any) {
        requireType(send.file, send.test == TypeTest::image);
    }
    // Refused before the copy: a file the upload would refuse costs no disk space and leaves no
    // row that would be tried again at every start.
    const bool encrypted = ConversationSecurity::isEncryptedPmConversation(*conversation, context.session().uin);
    refuseSize(QFileInfo(send.file), encrypted);
    const OutboxMessage row = co_await _stage(send);
    // Told before the delivery starts, so the caller need not wait for the network, and before the
    // next check, so it hears of the staged row even if the context was disposed meanwhile. From
    // here on delivery reads the copy, not the file passed in.
    if (send.staged) {
        send.staged();
    }
    context.ensureActive();
    context.announceMessages(send.conversationId);
    co_await _outbox->deliverNow(row);
}

// The steps go from copy to media entry to row, because delivery starts at the row, looks up the
// entry by its reference and opens the file the entry names.
QCoro::Task<OutboxMessage> MediaSender::_stage(Send send)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const QString id = _outbox->newClientMessageId();
    const QString mediaRef = outboxMediaRefFor(id);
    // Stands outside the try block: a failed copy removes its own folder, and until this returns
    // there is no path to clean up.
    const QString copy = co_await _copyOutboxMediaFile(id, send.file);
    try {
        context.ensureActive();
        LocalMediaEntry::Fields fields;
        fields.mediaRef = mediaRef;
        // The name is that of the copy, so it has already been made fit for the file system.
        fields.fileName = nameOr(copy, QFileInfo(copy).baseName());
        fields.fileSize = QFileInfo(copy).size();
        fields.mimeType = MediaAccess::mimeTypeForPath(copy).value_or(QStringLiteral("application/octet-stream"));
        fields.localPath = copy;
        co_await context.store().upsertMediaEntry(LocalMediaEntry(std::move(fields)));
        context.ensureActive();
        co_await _access->hydrateStoredImageMedia(copy, std::nullopt, mediaRef, std::nullopt);
        co_await _access->hydrateStoredVideoMedia(copy, mediaRef, std::nullopt);
        context.ensureActive();

        OutboxMessage::Fields row;
        row.clientMessageId = id;
        row.conversationId = send.conversationId;
        row.textContent = send.rowText;
        row.contentType = send.contentType;
        row.mediaRef = mediaRef;
        row.replyTo = send.replyTo;
        row.createdAtMs = Clock::instance().nowMs();
        const OutboxMessage queued(std::move(row));
        // The last store step of the staging; enqueued any earlier, a row could outlive the file
        // that the handler below removes.
        co_await context.store().enqueueOutboxMessage(queued);
        co_return queued;
    } catch (...) {
        // Nothing is queued, so nothing of the staging may stay behind.
        QDir(QFileInfo(copy).absolutePath()).removeRecursively();
        // A handler cannot contain co_await, so the entry is deleted in a detached task. After
        // disposal the store is left alone.
        if (!context.isDisposed()) {
            startDetached(context.store().deleteMediaEntry(mediaRef), QStringLiteral("unstage"));
        }
        throw;
    }
}

// Each message has a folder of its own, so two sends of "a.jpg" do not collide and an undo can
// remove the whole folder.
QCoro::Task<QString> MediaSender::_copyOutboxMediaFile(QString clientMessageId, QString file)
{
    const auto self = shared_from_this();
    const QString cacheRoot = co_await MediaCache(_context->roots()).cacheRootDir();
    const QString folder = QDir(cacheRoot).filePath(QStringLiteral("outbox/")
                                                    + StoragePaths::safeStoragePathSegment(clientMessageId));
    const QFileInfo source(file);
    // A picked path may name a pipe or a device, whose copy might never end.
    if (!source.isFile()) {
        throw FileSystemException(QStringLiteral("Not a regular file"), file);
    }
    PrivateFile::ensureDirectory(folder);
    const QString name = source.fileName().isEmpty() ? source.baseName() : source.fileName();
    const QString copy = QDir(folder).filePath(StoragePaths::safePlatformFileName(name));
    // QFile::copy does not overwrite an existing target but fails; a folder named after a new id
    // leaves no older copy in its way. On failure the folder goes too, with whatever was written.
    if (!QFile::copy(file, copy)) {
        QDir(folder).removeRecursively();
        throw FileSystemException(QStringLiteral("Cannot copy the file to send"), file);
    }
    co_return copy;
}
