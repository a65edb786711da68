/*
 * Forwards a stored message to another conversation as a new message of the user. forwardMessage()
 * reads both conversations, decides whether the target encrypts, and has the media made fit for
 * it: reused as it is, or loaded and uploaded again. The request then runs in the queue, through
 * the fanout for an encrypted target and as a single plain message otherwise. Only the server's
 * reply supplies the ids for the local row, so the row is stored after it and the changes are
 * announced last.
 */
#include "chat/Forwarder.h"

#include "chat/ConversationSecurity.h"
#include "chat/EncryptedPmLinkPreview.h"
#include "chat/MediaAccess.h"
#include "chat/MessageContentType.h"
#include "chat/SentMessage.h"
#include "e2e/E2eMediaBlob.h"
#include "e2e/E2eService.h"
#include "media/MediaService.h"
#include "platform/StateError.h"
#include "protocol/MessagingRequests.h"

#include <QFileInfo>

namespace {

using ClientPtr = RequestQueue::ClientPtr;

// Blank text becomes none, so a message of spaces without media counts as having nothing to
// forward.
std::optional<QString> trimmed(const std::optional<QString> &text)
{
    if (text && !text->trimmed().isEmpty()) {
        return text->trimmed();
    }
    return std::nullopt;
}

// Text that is no whole number, or one too large for 64 bits, gives none; the request then carries
// no author id, while the stored copy keeps the sender's uin as text.
std::optional<qint64> uinNumber(const QString &uin)
{
    bool ok = false;
    const qint64 number = uin.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

// The forward fields and the client message id, as every request of the forward carries them.
SendMessageOptions forwardEnvelope(const QString &clientMessageId, const LocalMessage &source,
                                   const std::optional<LocalConversation> &sourceConversation,
                                   const std::optional<ForwardedMedia> &media)
{
    SendMessageOptions envelope;
    envelope.clientMessageId = clientMessageId;
    // The reference resolved for the target, which after a new upload is not the source message's
    // own.
    envelope.mediaRef = media ? std::optional<QString>(media->mediaRef) : std::nullopt;
    envelope.forwardFromMessageId = source.messageId();
    envelope.forwardAuthorUin = uinNumber(source.senderUin());
    // Without a stored source conversation the forward still goes, only without naming where it
    // came from.
    if (sourceConversation) {
        envelope.forwardSourceConversationId = sourceConversation->conversationId();
        envelope.forwardSourceConversationType = sourceConversation->type();
        envelope.forwardSourceConversationTitle = sourceConversation->title();
    }
    return envelope;
}

// Builds the local row of the sent forward: ids, sequence and time from the reply, the rest from
// what was sent. It has to follow the same choices as forwardEnvelope() and sendForward(), or the
// user's own copy would differ from the one delivered.
LocalMessage storedCopy(const SendMessageResult &reply, const LocalMessage &source,
                        const std::optional<QString> &text, const std::optional<ForwardedMedia> &media,
                        const std::optional<LocalConversation> &sourceConversation,
                        const std::optional<LinkPreviewSnapshot> &preview, const QString &ownUin)
{
    LocalMessage::Fields fields;
    fields.messageId = reply.messageId;
    fields.conversationId = reply.conversationId;
    fields.seq = reply.seq;
    fields.senderUin = ownUin;
    // The same rule as in sendForward(): without media the forward is a text, of type 0, whatever
    // type the source had.
    fields.contentType = media ? source.contentType() : 0;
    fields.textContent = text;
    fields.mediaRef = media ? std::optional<QString>(media->mediaRef) : std::nullopt;
    fields.forwardFromMessageId = source.messageId();
    fields.forwardAuthorUin = source.senderUin();
    if (sourceConversation) {
        fields.forwardSourceConversationId = sourceConversation->conversationId();
        fields.forwardSourceConversationType = sourceConversation->type();
        fields.forwardSourceConversationTitle = sourceConversation->title();
    }
    SentMessage::applyLinkPreview(fields, reply, preview);
    fields.createdAtMs = reply.createdAt.toMSecsSinceEpoch();
    fields.editVersion = 0;
    fields.delivered = true;
    return LocalMessage(std::move(fields));
}

// Takes its arguments by value because it is a coroutine: its frame must own them while the
// requests are awaited. `encryptedTarget` alone picks the route, and `targetId` is used only on
// the plain one.
QCoro::Task<SendMessageResult> sendForward(std::shared_ptr<EncryptedFanout> fanout,
                                           std::optional<LocalConversation> encryptedTarget, qint64 targetId,
                                           int contentType, std::optional<QString> text,
                                           std::optional<ForwardedMedia> media, SendMessageOptions envelope,
                                           std::optional<LinkPreviewSnapshot> preview, ClientPtr client)
{
    if (encryptedTarget) {
        if (!media) {
            co_return co_await fanout->sendText(client, *encryptedTarget, text.value_or(QString()), envelope,
                                                preview);
        }
        // The reply id stays unset here, as it does in the envelope: a forward answers no message
        // in the target.
        EncryptedPmMedia encrypted;
        encrypted.contentType = contentType;
        encrypted.caption = text.value_or(QString());
        encrypted.mediaRef = media->mediaRef;
        // For an encrypted target _resolveForwardedMediaForTarget() gives a key with every media
        // it returns, reused or new.
        encrypted.key = media->key.value_or(SecretBytes());
        encrypted.mimeType = media->mimeType;
        encrypted.fileSize = media->size;
        co_return co_await fanout->sendMedia(client, *encryptedTarget, encrypted, envelope, preview);
    }
    SendMessageOptions options = envelope;
    options.text = text;
    options.contentType = media ? contentType : 0;
    co_return co_await MessagingRequests::sendMessage(*client, targetId, options);
}

} // namespace

Forwarder::Forwarder(std::shared_ptr<ChatContext> context, Parts parts)
    : _context(std::move(context)), _parts(std::move(parts))
{}

QCoro::Task<> Forwarder::forwardMessage(qint64 sourceConversationId, LocalMessage source, qint64 targetConversationId)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    context.ensureActive();
    const std::optional<LocalConversation> sourceConversation =
        co_await context.store().getConversation(sourceConversationId);
    const std::optional<LocalConversation> target = co_await context.store().getConversation(targetConversationId);
    context.ensureActive();
    const std::optional<QString> text = trimmed(source.textContent());
    const bool encrypted = target && ConversationSecurity::isEncryptedPmConversation(*target, context.session().uin);
    std::optional<LinkPreviewSnapshot> preview;
    if (encrypted && text) {
        // Resolved only for an encrypted target, and before the request is queued, so that
        // fetching a page does not hold up the request's turn.
        preview = co_await resolveEncryptedPmLinkPreview(_context, *text);
        context.ensureActive();
    }
    // Must come before the envelope is built: a new upload changes the media reference the
    // envelope carries.
    const std::optional<ForwardedMedia> media = co_await _resolveForwardedMediaForTarget(source, encrypted);
    context.ensureActive();
    if (!text && !media) {
        throw StateError(QStringLiteral("Message has no forwardable payload."));
    }
    // The client message id is made once, outside the action, so the action sends the same id
    // however often it is run.
    const SendMessageOptions envelope =
        forwardEnvelope(_parts.outbox->newClientMessageId(), source, sourceConversation, media);
    const std::shared_ptr<EncryptedFanout> fanout = _parts.fanout;
    const std::optional<LocalConversation> encryptedTarget = encrypted ? target : std::nullopt;
    const int contentType = source.contentType();
    // The lambda is no coroutine itself. It copies its captures into sendForward(), so the task it
    // returns does not depend on the lambda staying alive.
    const RequestQueue::Action<SendMessageResult> send = [fanout, encryptedTarget, targetConversationId, contentType,
                                                          text, media, envelope, preview](ClientPtr client) {
        return sendForward(fanout, encryptedTarget, targetConversationId, contentType, text, media, envelope,
                           preview, std::move(client));
    };
    const SendMessageResult reply = co_await _parts.queue->run(send);
    context.ensureActive();
    // Stored before the announcements below, so that whoever reads the store on hearing them finds
    // the new message.
    co_await context.store().insertMessage(
        storedCopy(reply, source, text, media, sourceConversation, preview, context.session().uin));
    context.ensureActive();
    context.announceMessages(reply.conversationId);
    context.announceConversations();
}

// Four cases. Where source and target are both encrypted, or both plain, the uploaded file can be
// named again without moving its bytes. Where they differ, the file is loaded and uploaded anew,
// in the clear for a plain target and sealed for an encrypted one. An encrypted source of unknown
// size also takes the second way, even to an encrypted target.
QCoro::Task<std::optional<ForwardedMedia>> Forwarder::_resolveForwardedMediaForTarget(LocalMessage source,
                                                                                      bool encryptedTarget)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    if (!source.mediaRef() || source.mediaRef()->isEmpty()) {
        co_return std::nullopt;
    }
    const QString mediaRef = *source.mediaRef();
    const std::optional<LocalMediaEntry> entry = co_await context.store().getMediaEntry(mediaRef);
    context.ensureActive();
    const bool encryptedSource = entry && entry->isE2eEncrypted();
    const QString fileName = suggestForwardedFileName(source, entry);
    const QString mimeType = resolveForwardedMimeType(source, entry, fileName);
    // The size is required because it travels inside the encrypted copies; the reused blob keeps
    // its existing key.
    if (encryptedSource && encryptedTarget && entry->fileSize()) {
        co_return ForwardedMedia{mediaRef, mimeType, *entry->fileSize(), SecretBytes(*entry->e2eMediaKey())};
    }
    if (!encryptedSource && !encryptedTarget) {
        // No key goes along, and a size that is not known is given as 0.
        co_return ForwardedMedia{mediaRef, mimeType, entry ? entry->fileSize().value_or(0) : 0, std::nullopt};
    }
    const QString file = co_await _parts.access->loadMediaFile(mediaRef, fileName);
    context.ensureActive();
    // The transfers below capture this pointer by value, so the context lives as long as the
    // transfer does, whatever becomes of the forwarder.
    const std::shared_ptr<ChatContext> shared = _context;
    UploadedFileCopy kept;
    kept.fileName = entry ? entry->fileName() : std::nullopt;
    kept.file = file;
    if (!encryptedTarget) {
        const MediaRequestRunner::Transfer<UploadedMedia> upload = [shared, file, mimeType](
                                                                       AccountSession session,
                                                                       std::optional<QString> base) {
            return shared->media().uploadAttachment(file, std::move(base), std::move(session), mimeType);
        };
        const UploadedMedia uploaded = co_await _parts.runner->run(upload);
        context.ensureActive();
        // For a plain upload the size, type and reference are those the upload reported, not the
        // ones worked out from the source.
        kept.size = uploaded.fileSize;
        kept.uploadCopy = uploaded.localPath;
        kept.mediaRef = uploaded.mediaId;
        kept.mimeType = uploaded.mimeType;
        co_await _parts.access->rememberUploadedMedia(kept);
        co_return ForwardedMedia{uploaded.mediaId, uploaded.mimeType, uploaded.fileSize, std::nullopt};
    }
    const EncryptedMediaBlob encrypted = context.e2e().sealMediaBlob(MediaAccess::readMediaFrame(file));
    // The blob is longer than the file by a fixed overhead, which is taken off again: a file of
    // 1000 bytes is recorded as 1000, not as the size uploaded.
    const qint64 plainSize = encrypted.blob.size() - E2eMediaBlob::overhead;
    // A file called photo.png is uploaded as photo.png.talvo.
    const QString uploadName =
        fileName.isEmpty() ? QStringLiteral("attachment.bin") : fileName + QStringLiteral(".talvo");
    const QByteArray blob = encrypted.blob;
    const MediaRequestRunner::Transfer<UploadedMedia> upload = [shared, blob, uploadName](
                                                                   AccountSession session,
                                                                   std::optional<QString> base) {
        // The upload declares only the generic type. The real one goes into the returned media,
        // and from there inside each encrypted copy.
        return shared->media().uploadBytes(blob, MediaAccess::genericMimeType(), std::move(session), uploadName, std::move(base));
    };
    const UploadedMedia uploaded = co_await _parts.runner->run(upload);
    context.ensureActive();
    // What is remembered describes the readable file, its size and its type, together with the key
    // that opens the uploaded blob.
    kept.size = plainSize;
    kept.uploadCopy = uploaded.localPath;
    kept.mediaRef = uploaded.mediaId;
    kept.mimeType = mimeType;
    kept.key = encrypted.key;
    co_await _parts.access->rememberUploadedMedia(kept);
    co_return ForwardedMedia{uploaded.mediaId, mimeType, plainSize, encrypted.key};
}

// Takes the first name that is not blank: the stored entry's, then the text of a file message,
// then a fixed name for its content type. A file message with no stored name and the text "
// report.pdf " gives "report.pdf"; the same text on an image is passed over and gives "image".
QString Forwarder::suggestForwardedFileName(const LocalMessage &source, const std::optional<LocalMediaEntry> &entry)
{
    if (const std::optional<QString> name = entry ? trimmed(entry->fileName()) : std::nullopt) {
        return *name;
    }
    if (source.contentType() == MessageContentType::file) {
        if (const std::optional<QString> text = trimmed(source.textContent())) {
            return *text;
        }
    }
    if (source.contentType() == MessageContentType::image) {
        return QStringLiteral("image");
    }
    return source.contentType() == MessageContentType::voice ? QStringLiteral("voice-note.m4a") : QStringLiteral("attachment");
}

// Goes from the surest source to the weakest: the type stored with the media, the one the file
// name suggests, then a default by content type. The name may itself be a fallback of
// suggestForwardedFileName(), so a voice message without an entry is first looked up as
// "voice-note.m4a".
QString Forwarder::resolveForwardedMimeType(const LocalMessage &source, const std::optional<LocalMediaEntry> &entry,
                                            const QString &fileName)
{
    if (const std::optional<QString> type = entry ? trimmed(entry->mimeType()) : std::nullopt) {
        return *type;
    }
    if (const std::optional<QString> type = MediaAccess::mimeTypeForPath(fileName)) {
        return *type;
    }
    if (source.contentType() == MessageContentType::image) {
        return QStringLiteral("image/jpeg");
    }
    return source.contentType() == MessageContentType::voice ? QStringLiteral("audio/mp4") : MediaAccess::genericMimeType();
}
