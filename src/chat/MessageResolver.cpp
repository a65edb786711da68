#include "chat/MessageResolver.h"

#include "chat/ConversationSecurity.h"
#include "e2e/TalvoE2eServerPort.h"
#include "media/MediaService.h"
#include "platform/AsyncTask.h"

namespace {

const QString voiceNoteName = QStringLiteral("voice-note.m4a");
constexpr int voiceNote = 4;

bool hasText(const std::optional<QString> &value)
{
    return value && !value->trimmed().isEmpty();
}

ResolvedMessagePayload plainPayload(const MessageResolver::Source &source)
{
    ResolvedMessagePayload payload;
    payload.contentType = source.contentType;
    payload.text = source.text;
    payload.replyTo = source.replyTo;
    payload.mediaRef = source.mediaRef;
    return payload;
}

ResolvedMessagePayload decryptedPayload(const DecryptedPmPayload &decrypted)
{
    ResolvedMessagePayload payload;
    payload.contentType = decrypted.contentType;
    payload.text = decrypted.text;
    payload.replyTo = decrypted.replyTo;
    payload.mediaRef = decrypted.mediaRef;
    payload.mimeType = decrypted.mimeType;
    payload.size = decrypted.size;
    if (decrypted.mediaKey) {
        payload.mediaKey = decrypted.mediaKey->toByteArray();
    }
    payload.linkPreviewUrl = decrypted.linkPreviewUrl;
    payload.linkPreviewTitle = decrypted.linkPreviewTitle;
    payload.linkPreviewDescription = decrypted.linkPreviewDescription;
    payload.linkPreviewSiteName = decrypted.linkPreviewSiteName;
    return payload;
}

// Raised instead of a request by the port that decryption uses outside the queue.
class ServerRequestNeeded : public std::exception
{
};

// What decryption outside the queue reaches the server through: nothing. Only a message that
// opens a session while this device's identity or prekeys are not all published needs the server;
// that one is decrypted again as a request of the queue. Waiting for the queue here instead could deadlock:
// decryption holds the sender device's session lock, which a queued send may be waiting for.
class NoServerOutsideTheQueue final : public E2eServerPort
{
public:
    QCoro::Task<> uploadPrekeys(E2ePrekeyUpload) override { throw ServerRequestNeeded(); co_return; }
    QCoro::Task<QStringList> listUserDevices(qint64) override { throw ServerRequestNeeded(); co_return {}; }
    QCoro::Task<FetchedPrekeyBundle> fetchPrekeys(QString) override { throw ServerRequestNeeded(); co_return {}; }
};

QCoro::Task<DecryptedPmPayload> decryptWith(std::shared_ptr<ChatContext> context, MessageResolver::Source source,
                                            E2eServerPort &server)
{
    co_return co_await context->e2e().decryptPmMessage(
        *source.ciphertext, server, source.conversationId, source.replyTo, *source.senderDeviceId,
        QString::number(source.senderUin), context->session(), source.sessionHeader);
}

QCoro::Task<DecryptedPmPayload> decryptOn(std::shared_ptr<ChatContext> context, MessageResolver::Source source,
                                          std::shared_ptr<TalvoProtocolClient> client)
{
    TalvoE2eServerPort server(std::move(client));
    co_return co_await decryptWith(std::move(context), std::move(source), server);
}

// Outside the queue first; within a request of the queue when the server is needed after all.
QCoro::Task<DecryptedPmPayload> decrypt(std::shared_ptr<ChatContext> context, std::shared_ptr<RequestQueue> queue,
                                        MessageResolver::Source source)
{
    try {
        NoServerOutsideTheQueue offQueue;
        co_return co_await decryptWith(context, source, offQueue);
    } catch (const ServerRequestNeeded &) {
        // Nothing was saved: the session step stopped before it changed anything.
    }
    context->ensureActive();
    const RequestQueue::Action<DecryptedPmPayload> queued = [context, source](RequestQueue::ClientPtr client) {
        return decryptOn(context, source, std::move(client));
    };
    co_return co_await queue->run(queued);
}

void logRefused(const ChatContext &context, const MessageResolver::Source &source, const QString &why)
{
    Q_UNUSED(context);
    qCWarning(logE2e).noquote() << logLine(QStringLiteral("E2E decrypt failed"),
                                           {{QStringLiteral("conv"), source.conversationId},
                                            {QStringLiteral("sender"), source.senderUin},
                                            {QStringLiteral("device"), source.senderDeviceId.value_or(QString())}})
            + QStringLiteral(": ") + logText(why);
}

template<typename Message>
MessageResolver::Source sourceOf(const Message &message)
{
    MessageResolver::Source source;
    source.conversationId = message.conversationId;
    source.senderUin = message.senderUin;
    source.contentType = message.contentType;
    source.text = message.text;
    source.mediaRef = message.mediaRef;
    source.replyTo = message.replyTo;
    source.ciphertext = message.ciphertext;
    source.senderDeviceId = message.senderDeviceId;
    source.sessionHeader = message.x3dhHeader;
    return source;
}

template<typename Message>
LocalStoredMessageInsert storedMessage(const Message &message, const ResolvedMessagePayload &payload)
{
    LocalMessage::Fields fields;
    fields.messageId = message.messageId;
    fields.conversationId = message.conversationId;
    fields.seq = message.seq;
    fields.senderUin = QString::number(message.senderUin);
    fields.contentType = payload.contentType;
    fields.textContent = payload.text;
    fields.mediaRef = payload.mediaRef;
    fields.replyTo = payload.replyTo;
    fields.forwardFromMessageId = message.forwardFromMessageId;
    if (message.forwardAuthorUin) {
        fields.forwardAuthorUin = QString::number(*message.forwardAuthorUin);
    }
    fields.forwardSourceConversationId = message.forwardSourceConversationId;
    fields.forwardSourceConversationType = message.forwardSourceConversationType;
    fields.forwardSourceConversationTitle = message.forwardSourceConversationTitle;
    fields.linkPreviewUrl = payload.linkPreviewUrl ? payload.linkPreviewUrl : message.linkPreviewUrl;
    fields.linkPreviewTitle = payload.linkPreviewTitle ? payload.linkPreviewTitle : message.linkPreviewTitle;
    fields.linkPreviewDescription =
        payload.linkPreviewDescription ? payload.linkPreviewDescription : message.linkPreviewDescription;
    fields.linkPreviewSiteName =
        payload.linkPreviewSiteName ? payload.linkPreviewSiteName : message.linkPreviewSiteName;
    fields.linkPreviewImageRef = message.linkPreviewImageRef;
    fields.createdAtMs = message.createdAt.toMSecsSinceEpoch();
    fields.editVersion = int(message.editVersion);
    if (message.editedAt) {
        fields.editedAtMs = message.editedAt->toMSecsSinceEpoch();
    }
    QList<StoredReactionEntry> reactions;
    for (const MessageReactionEntry &reaction : message.reactions) {
        reactions.append(StoredReactionEntry(
            {QString::number(reaction.reactorUin), reaction.emoji, message.createdAt.toMSecsSinceEpoch()}));
    }
    return LocalStoredMessageInsert({LocalMessage(std::move(fields)), std::move(reactions)});
}

} // namespace

MessageResolver::MessageResolver(std::shared_ptr<ChatContext> context, std::shared_ptr<RequestQueue> queue)
    : _context(std::move(context)), _queue(std::move(queue))
{}

QCoro::Task<std::optional<LocalStoredMessageInsert>>
MessageResolver::resolveIncomingMessage(IncomingMessage message, std::optional<LocalConversation> conversation)
{
    return _resolve(std::move(message), std::move(conversation));
}

QCoro::Task<QList<std::optional<LocalStoredMessageInsert>>>
MessageResolver::resolveIncomingMessagesOfDevice(QList<IncomingMessage> messages)
{
    const auto self = shared_from_this();
    const QList<PmDecryption> decrypted = co_await _decryptTogether(messages);
    _context->ensureActive();
    QList<std::optional<LocalStoredMessageInsert>> resolved;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        std::optional<LocalStoredMessageInsert> one;
        if (i < decrypted.size()) {
            one = co_await _fromDecryption(messages.at(i), decrypted.at(i));
        } else {
            one = co_await _resolve(messages.at(i), std::nullopt);
        }
        resolved.append(std::move(one));
    }
    co_return resolved;
}

QCoro::Task<QList<PmDecryption>> MessageResolver::_decryptTogether(const QList<IncomingMessage> &messages)
{
    const auto self = shared_from_this();
    QList<ReceivedPmCopy> copies;
    for (const IncomingMessage &message : messages) {
        if (!message.ciphertext || !message.senderDeviceId) {
            break;
        }
        copies.append(ReceivedPmCopy{*message.ciphertext, message.conversationId, message.replyTo,
                                     *message.senderDeviceId, QString::number(message.senderUin), message.x3dhHeader});
    }
    try {
        co_return co_await _context->e2e().decryptPmMessagesOfDevice(std::move(copies), _context->session());
    } catch (...) {
        // Nothing of the job was saved: each message is decrypted again alone, failing on its own.
    }
    co_return QList<PmDecryption>();
}

QCoro::Task<std::optional<LocalStoredMessageInsert>> MessageResolver::_fromDecryption(IncomingMessage message,
                                                                                      PmDecryption decryption)
{
    const auto self = shared_from_this();
    if (!decryption.payload) {
        logRefused(*_context, sourceOf(message), describeException(decryption.failure));
        co_return std::nullopt;
    }
    const ResolvedMessagePayload payload = decryptedPayload(*decryption.payload);
    co_await seedMediaMetadata(payload);
    _context->ensureActive();
    co_return storedMessage(message, payload);
}

QCoro::Task<std::optional<LocalStoredMessageInsert>>
MessageResolver::resolveHistoryMessage(HistoryMessage message, std::optional<LocalConversation> conversation)
{
    return _resolve(std::move(message), std::move(conversation));
}

template<typename Message>
QCoro::Task<std::optional<LocalStoredMessageInsert>>
MessageResolver::_resolve(Message message, std::optional<LocalConversation> conversation)
{
    const auto self = shared_from_this();
    const std::optional<ResolvedMessagePayload> payload =
        co_await resolvePayload(sourceOf(message), std::move(conversation));
    _context->ensureActive();
    if (!payload) {
        co_return std::nullopt;
    }
    co_await seedMediaMetadata(*payload);
    _context->ensureActive();
    co_return storedMessage(message, *payload);
}

QCoro::Task<std::optional<ResolvedMessagePayload>>
MessageResolver::resolvePayload(Source source, std::optional<LocalConversation> conversation)
{
    const auto self = shared_from_this();
    const std::shared_ptr<ChatContext> context = _context;
    if (!source.ciphertext) {
        if (conversation && ConversationSecurity::isEncryptedPmConversation(*conversation, context->session().uin)) {
            logRefused(*context, source, QStringLiteral("Message without ciphertext in an encrypted conversation."));
            co_return std::nullopt;
        }
        co_return plainPayload(source);
    }
    if (!source.senderDeviceId) {
        logRefused(*context, source, QStringLiteral("Message names no sender device."));
        co_return std::nullopt;
    }
    try {
        const DecryptedPmPayload decrypted = co_await decrypt(context, _queue, source);
        co_return decryptedPayload(decrypted);
    } catch (...) {
        context->ensureActive();
        logRefused(*context, source, describeException(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<> MessageResolver::seedMediaMetadata(ResolvedMessagePayload payload)
{
    const auto self = shared_from_this();
    if (!payload.mediaRef || payload.mediaRef->isEmpty()) {
        co_return;
    }
    std::optional<QString> fileName;
    if (hasText(payload.text)) {
        fileName = payload.text->trimmed();
    } else if (payload.contentType == voiceNote) {
        fileName = voiceNoteName;
    }
    std::optional<QString> mimeType = payload.mimeType;
    if (!mimeType && fileName) {
        mimeType = MediaService::mimeTypeForPath(*fileName);
    }
    LocalMediaEntry::Fields entry;
    entry.mediaRef = *payload.mediaRef;
    entry.mimeType = mimeType;
    entry.fileSize = payload.size;
    entry.fileName = fileName;
    entry.e2eMediaKey = payload.mediaKey;
    co_await _context->store().upsertMediaEntry(LocalMediaEntry(std::move(entry)));
}
