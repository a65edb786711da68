/*
 * Turns one staged outbox row into a sent message in two steps: the bytes are uploaded, then a
 * message naming the uploaded media is sent. The entry point checks the staged file and picks the
 * plain or the encrypted path. Both run the upload through the media runner and the send through
 * the request queue, then record the file and the message locally. That order is fixed, as the
 * send needs the media id from the upload and the stored message needs the server's reply.
 * Failures are not caught here and reach the caller.
 */
#include "chat/MediaDelivery.h"

#include "chat/ConversationSecurity.h"
#include "chat/EncryptedPmLinkPreview.h"
#include "chat/MediaAccess.h"
#include "chat/MessageContentType.h"
#include "chat/SentMessage.h"
#include "e2e/E2eMediaBlob.h"
#include "e2e/E2eService.h"
#include "media/MediaService.h"
#include "protocol/MessagingRequests.h"
#include "protocol/TalvoProtocolException.h"

#include <QFileInfo>

namespace {

using ClientPtr = RequestQueue::ClientPtr;

// Text made of blanks counts as no text: "  " gives nullopt, " hi " gives "hi".
std::optional<QString> trimmedText(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// Unlike trimmedText this hands the text back untouched: " a.jpg " keeps its blanks, while "   "
// becomes nullopt so that a value_or behind it can supply a fallback.
std::optional<QString> nonBlank(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty() ? text : std::nullopt;
}

} // namespace

MediaDelivery::MediaDelivery(std::shared_ptr<ChatContext> context, Parts parts)
    : _context(std::move(context)), _parts(std::move(parts))
{}

QCoro::Task<> MediaDelivery::deliver(OutboxMessage row, std::optional<LocalConversation> conversation)
{
    // Keeps the object alive across the waits below, since the coroutine frame itself holds only a
    // plain this pointer.
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    if (!row.mediaRef() || row.mediaRef()->isEmpty()) {
        throw MissingOutboxPayload(QStringLiteral("Pending media message has no staged media ref."));
    }
    const std::optional<LocalMediaEntry> entry = co_await context.store().getMediaEntry(*row.mediaRef());
    // Checked again after each wait, because the context can be disposed while the coroutine is
    // suspended.
    context.ensureActive();
    if (!entry || !nonBlank(entry->localPath())) {
        throw MissingOutboxPayload(QStringLiteral("Pending media payload is missing from local storage."));
    }
    const QString file = *entry->localPath();
    if (!QFileInfo(file).isFile()) {
        throw MissingOutboxPayload(QStringLiteral("Pending media file is missing from local storage."));
    }
    if (conversation && ConversationSecurity::isEncryptedPmConversation(*conversation, context.session().uin)) {
        co_await _deliverEncrypted(row, *conversation, *entry, file);
    } else {
        co_await _deliverPlain(row, *entry, file);
    }
}

QCoro::Task<> MediaDelivery::_deliverPlain(OutboxMessage row, LocalMediaEntry entry, QString file)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const std::shared_ptr<ChatContext> shared = _context;
    // The runner may call this a second time after a reconnect, so it owns copies of what it needs
    // and takes the session and the base address from its arguments, which are fresh for each
    // attempt.
    const MediaRequestRunner::Transfer<UploadedMedia> upload = [shared, file, row](AccountSession session,
                                                                                  std::optional<QString> base) {
        // Only images take the image upload; video, file and voice rows go as attachments. Mind
        // that the two calls take session and base address in opposite order.
        if (row.contentType() == MessageContentType::image) {
            return shared->media().uploadImage(file, std::move(session), std::move(base));
        }
        return shared->media().uploadAttachment(file, std::move(base), std::move(session));
    };
    const UploadedMedia uploaded = co_await _parts.runner->run(upload);
    context.ensureActive();

    SendMessageOptions options;
    options.contentType = row.contentType();
    options.text = trimmedText(row.textContent());
    options.mediaRef = uploaded.mediaId;
    options.replyTo = row.replyTo();
    // Comes from the row and is not made here, so a later attempt at the same row sends the same
    // id.
    options.clientMessageId = row.clientMessageId();
    const RequestQueue::Action<SendMessageResult> send = [conversationId = row.conversationId(),
                                                          options](ClientPtr client) {
        return MessagingRequests::sendMessage(*client, conversationId, options);
    };
    const SendMessageResult reply = co_await _parts.queue->run(send);
    context.ensureActive();

    UploadedFileCopy kept;
    kept.fileName = entry.fileName();
    // The staged entry has precedence, and the upload's figures fill in only what it lacks.
    kept.size = entry.fileSize().value_or(uploaded.fileSize);
    kept.uploadCopy = uploaded.localPath;
    kept.mediaRef = uploaded.mediaId;
    kept.mimeType = nonBlank(entry.mimeType()).value_or(uploaded.mimeType);
    kept.file = file;
    // The file is recorded under the server's media id before the message that refers to that id
    // is inserted.
    co_await _parts.access->rememberUploadedMedia(kept);
    context.ensureActive();
    co_await context.store().insertMessage(
        SentMessage::fromReply(row, reply, std::nullopt, context.session().uin, uploaded.mediaId));
}

// Seals the file, uploads the sealed bytes and lets the fanout carry the key to the devices. The
// upload call gets neither the key nor the real type.
QCoro::Task<> MediaDelivery::_deliverEncrypted(OutboxMessage row, LocalConversation conversation,
                                               LocalMediaEntry entry, QString file)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    // Fails before the file is read or anything is uploaded.
    if (!conversation.peerUin()) {
        throw TalvoProtocolException(QStringLiteral("Conversation not found."), 10);
    }
    // The entry's type comes first, then the one derived from the path, then the generic type.
    const QString mimeType =
        nonBlank(entry.mimeType()).value_or(MediaAccess::mimeTypeForPath(file).value_or(MediaAccess::genericMimeType()));
    // Sealed once, outside the transfer, so a repeated upload sends the same bytes and the key put
    // into the message still fits them.
    const EncryptedMediaBlob encrypted = context.e2e().sealMediaBlob(MediaAccess::readMediaFrame(file));
    // Sealing adds a fixed overhead, so a blob of overhead + 1000 bytes gives 1000, the size of
    // the plain file.
    const qint64 plainSize = encrypted.blob.size() - E2eMediaBlob::overhead;
    // Resolved once and used twice, in the sent message and in the stored one, so that both carry
    // the same preview.
    const std::optional<LinkPreviewSnapshot> preview =
        co_await resolveEncryptedPmLinkPreview(_context, row.textContent());
    context.ensureActive();

    const QString name = nonBlank(entry.fileName()).value_or(QFileInfo(file).fileName());
    // "photo.jpg" is uploaded as "photo.jpg.talvo"; the fixed name serves only when neither the
    // entry nor the path yields one.
    const QString uploadName = name.isEmpty() ? QStringLiteral("attachment.bin") : name + QStringLiteral(".talvo");
    const std::shared_ptr<ChatContext> shared = _context;
    // QByteArray shares its data implicitly, so capturing it does not duplicate the bytes.
    const QByteArray blob = encrypted.blob;
    const MediaRequestRunner::Transfer<UploadedMedia> upload = [shared, blob, uploadName](
                                                                   AccountSession session, std::optional<QString> base) {
        return shared->media().uploadBytes(blob, MediaAccess::genericMimeType(), std::move(session), uploadName, std::move(base));
    };
    const UploadedMedia uploaded = co_await _parts.runner->run(upload);
    context.ensureActive();

    EncryptedPmMedia media;
    media.contentType = row.contentType();
    media.caption = row.textContent().trimmed();
    media.mediaRef = uploaded.mediaId;
    media.key = encrypted.key;
    media.mimeType = mimeType;
    media.fileSize = plainSize;
    media.replyTo = row.replyTo();
    // The envelope holds only the id, the reference and the reply target. Content type, caption,
    // key and real type go into media, which is handed to the fanout separately.
    SendMessageOptions envelope;
    envelope.clientMessageId = row.clientMessageId();
    envelope.mediaRef = uploaded.mediaId;
    envelope.replyTo = row.replyTo();
    const std::shared_ptr<EncryptedFanout> fanout = _parts.fanout;
    const RequestQueue::Action<SendMessageResult> send = [fanout, conversation, media, envelope,
                                                          preview](ClientPtr client) {
        return fanout->sendMedia(std::move(client), conversation, media, envelope, preview);
    };
    const SendMessageResult reply = co_await _parts.queue->run(send);
    context.ensureActive();

    UploadedFileCopy kept;
    kept.fileName = name;
    kept.size = plainSize;
    kept.uploadCopy = uploaded.localPath;
    kept.mediaRef = uploaded.mediaId;
    kept.mimeType = mimeType;
    kept.file = file;
    // The one field the plain path leaves unset: the local record keeps the key that belongs to
    // the uploaded blob.
    kept.key = encrypted.key;
    co_await _parts.access->rememberUploadedMedia(kept);
    context.ensureActive();
    co_await context.store().insertMessage(
        SentMessage::fromReply(row, reply, preview, context.session().uin, uploaded.mediaId));
}
