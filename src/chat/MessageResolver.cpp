#include "chat/MessageResolver.h"

#include "chat/ConnectionFailures.h"
#include "chat/ConversationSecurity.h"
#include "chat/HistoryPageSpan.h"
#include "e2e/TalvoE2eServerPort.h"
#include "media/MediaCache.h"
#include "media/MediaService.h"
#include "platform/AsyncTask.h"

#include <QSet>

namespace {

// A voice note without a name takes the extension of the type its payload gives; without one, the
// download gives it from the server's type.
const QString voiceNoteName = QStringLiteral("voice-note");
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
        QString::number(source.senderUin), context->session(), source.sessionHeader, source.messageId);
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

QString originName(MessageResolver::Origin origin)
{
    switch (origin) {
    case MessageResolver::Origin::push:
        return QStringLiteral("push");
    case MessageResolver::Origin::history:
        return QStringLiteral("history");
    case MessageResolver::Origin::summary:
        return QStringLiteral("summary");
    }
    return QString();
}

void logRefused(const MessageResolver::Source &source, const QString &why)
{
    qCWarning(logE2e).noquote() << logLine(QStringLiteral("E2E decrypt failed"),
                                           {{QStringLiteral("conv"), source.conversationId},
                                            {QStringLiteral("sender"), source.senderUin},
                                            {QStringLiteral("device"), source.senderDeviceId.value_or(QString())},
                                            {QStringLiteral("message"), source.messageId},
                                            {QStringLiteral("from"), originName(source.origin)}})
            + QStringLiteral(": ") + logText(why);
}

// The decrypted payload; none, logged, when the decryption failed, to be read later when only the
// connection broke under it.
QCoro::Task<MessageResolver::PayloadRead> decryptedOrLogged(std::shared_ptr<ChatContext> context,
                                                            MessageResolver::Source source,
                                                            QCoro::Task<DecryptedPmPayload> decryption)
{
    std::exception_ptr failure;
    try {
        const DecryptedPmPayload decrypted = co_await std::move(decryption);
        MessageResolver::PayloadRead read;
        read.payload = decryptedPayload(decrypted);
        co_return read;
    } catch (...) {
        failure = std::current_exception();
    }
    context->ensureActive();
    logRefused(source, describeException(failure));
    MessageResolver::PayloadRead nothing;
    nothing.readLater = ConnectionFailures::isRecoverable(failure);
    co_return nothing;
}

// What the stored row of a message says; its media entry is stored already.
ResolvedMessagePayload storedPayload(const LocalMessage &stored)
{
    ResolvedMessagePayload payload;
    payload.contentType = stored.contentType();
    payload.text = stored.textContent();
    payload.replyTo = stored.replyTo();
    payload.mediaRef = stored.mediaRef();
    payload.linkPreviewUrl = stored.linkPreviewUrl();
    payload.linkPreviewTitle = stored.linkPreviewTitle();
    payload.linkPreviewDescription = stored.linkPreviewDescription();
    payload.linkPreviewSiteName = stored.linkPreviewSiteName();
    return payload;
}

template<typename Message>
MessageResolver::Source sourceOf(const Message &message, MessageResolver::Origin origin)
{
    MessageResolver::Source source;
    source.messageId = message.messageId;
    source.origin = origin;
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
    std::optional<ReadCopyId> readCopy;
    if (message.ciphertext && message.senderDeviceId) {
        readCopy =
            ReadCopyId::of(*message.senderDeviceId, *message.ciphertext, message.conversationId, message.messageId);
    }
    return LocalStoredMessageInsert({LocalMessage(std::move(fields)), std::move(reactions), std::move(readCopy)});
}

template<typename Message>
DecryptedCopies::Key copyKey(const Message &message)
{
    return DecryptedCopies::Key{message.conversationId, message.messageId};
}

// Edits never reach the text of a message read from its encrypted copy (the conversation ignores
// them): the row keeps the edit mark of the text it shows, never the server's later count.
LocalStoredMessageInsert withEditMark(const LocalStoredMessageInsert &insert, int editVersion,
                                      std::optional<qint64> editedAtMs)
{
    LocalMessage::Fields message = insert.message().fields();
    message.editVersion = editVersion;
    message.editedAtMs = editedAtMs;
    LocalStoredMessageInsert::Fields fields = insert.fields();
    fields.message = LocalMessage(std::move(message));
    return LocalStoredMessageInsert(std::move(fields));
}

// A stored copy is taken again only in a conversation whose text is encrypted (see _storedCopy).
template<typename Message>
LocalStoredMessageInsert keptCopy(const Message &message, const LocalMessage &stored)
{
    return withEditMark(storedMessage(message, storedPayload(stored)), stored.editVersion(), stored.editedAtMs());
}

} // namespace

MessageResolver::MessageResolver(std::shared_ptr<ChatContext> context, std::shared_ptr<RequestQueue> queue)
    : _context(std::move(context)), _queue(std::move(queue))
{}

QCoro::Task<std::optional<LocalStoredMessageInsert>>
MessageResolver::resolveIncomingMessage(IncomingMessage message, std::optional<LocalConversation> conversation)
{
    const auto self = shared_from_this();
    Resolution resolved = co_await _resolve(std::move(message), std::move(conversation), Origin::push);
    co_return std::move(resolved.stored);
}

QCoro::Task<QList<std::optional<LocalStoredMessageInsert>>>
MessageResolver::resolveIncomingMessagesOfDevice(QList<IncomingMessage> messages)
{
    const auto self = shared_from_this();
    // Stored messages keep what is stored. The others that nothing else decrypts just now are
    // claimed and decrypted together; the rest wait for the decryption under way.
    QList<std::optional<LocalMessage>> stored;
    QList<IncomingMessage> together;
    QSet<qsizetype> deleted;
    QList<qsizetype> claimedAt; // where each message of `together` is in `messages`
    std::vector<DecryptedCopies::Claim> claims;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const IncomingMessage &message = messages.at(i);
        const Source source = sourceOf(message, Origin::push);
        std::optional<LocalMessage> row = co_await _storedCopy(source, std::nullopt);
        _context->ensureActive();
        if (!row && co_await _deletedHere(source)) {
            deleted.insert(i);
        } else if (!row && message.ciphertext && message.senderDeviceId && !_decrypted.isKnown(copyKey(message))) {
            claims.push_back(_decrypted.claim(copyKey(message)));
            together.append(message);
            claimedAt.append(i);
        }
        stored.append(std::move(row));
    }
    const QList<PmDecryption> decrypted = co_await _decryptTogether(together);
    _context->ensureActive();
    for (qsizetype i = 0; i < decrypted.size(); ++i) {
        if (decrypted.at(i).payload) {
            claims[size_t(i)].settle(*decrypted.at(i).payload);
        } else {
            claims[size_t(i)].fail(decrypted.at(i).failure);
        }
    }
    QList<std::optional<LocalStoredMessageInsert>> resolved;
    qsizetype claimed = 0;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const IncomingMessage &message = messages.at(i);
        std::optional<LocalStoredMessageInsert> one;
        if (deleted.contains(i)) {
            // Nothing to store.
        } else if (stored.at(i)) {
            one = keptCopy(message, *stored.at(i));
        } else if (claimed < claimedAt.size() && claimedAt.at(claimed) == i) {
            if (claimed < decrypted.size()) {
                one = co_await _fromDecryption(message, decrypted.at(claimed));
            } else {
                one = co_await _resolveClaimed(message, std::move(claims[size_t(claimed)]));
            }
            ++claimed;
        } else {
            one = (co_await _resolve(message, std::nullopt, Origin::push)).stored;
        }
        _context->ensureActive();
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
                                     *message.senderDeviceId, QString::number(message.senderUin), message.x3dhHeader,
                                     message.messageId});
    }
    if (copies.isEmpty()) {
        co_return QList<PmDecryption>();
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
        logRefused(sourceOf(message, Origin::push), describeException(decryption.failure));
        co_return std::nullopt;
    }
    std::optional<ResolvedMessagePayload> payload = decryptedPayload(*decryption.payload);
    co_return co_await _withMetadata(std::move(message), std::move(payload));
}

QCoro::Task<std::optional<LocalStoredMessageInsert>> MessageResolver::_resolveClaimed(IncomingMessage message,
                                                                                      DecryptedCopies::Claim claim)
{
    const auto self = shared_from_this();
    const Source source = sourceOf(message, Origin::push);
    const std::shared_ptr<ChatContext> context = _context;
    const std::shared_ptr<RequestQueue> queue = _queue;
    const DecryptedCopies::Decryption decryption = [context, queue, source] { return decrypt(context, queue, source); };
    QCoro::Task<DecryptedPmPayload> running = DecryptedCopies::run(std::move(claim), decryption);
    PayloadRead read = co_await decryptedOrLogged(context, source, std::move(running));
    _context->ensureActive();
    co_return co_await _withMetadata(std::move(message), std::move(read.payload));
}

QCoro::Task<LocalHistoryPage> MessageResolver::resolveHistoryPage(qint64 conversationId, HistoryResult page,
                                                                  std::optional<qint64> beforeSeq,
                                                                  std::optional<LocalConversation> conversation,
                                                                  Origin origin)
{
    const auto self = shared_from_this();
    LocalHistoryPage resolved;
    resolved.conversationId = conversationId;
    resolved.forStoredConversation = conversation.has_value();
    if (const std::optional<HistoryPageSpan> span = HistoryPageSpan::ofNothingMoreToFetch(page, beforeSeq)) {
        resolved.covers = span->stretch();
    }
    // In the page's order: each sender device's copies are read in the order they were sent.
    for (const HistoryMessage &message : std::as_const(page.messages)) {
        resolved.newestSeq = std::max(resolved.newestSeq.value_or(message.seq), message.seq);
        Resolution one = co_await _resolve(message, conversation, origin);
        if (one.stored) {
            resolved.messages.append(std::move(*one.stored));
        } else if (one.readLater) {
            resolved.readLater.append(message.seq);
        }
    }
    co_return resolved;
}

template<typename Message>
QCoro::Task<MessageResolver::Resolution>
MessageResolver::_resolve(Message message, std::optional<LocalConversation> conversation, Origin origin)
{
    const auto self = shared_from_this();
    const Source source = sourceOf(message, origin);
    const std::optional<LocalMessage> stored = co_await _storedCopy(source, conversation);
    _context->ensureActive();
    Resolution resolved;
    if (stored) {
        resolved.stored = keptCopy(message, *stored);
        co_return resolved;
    }
    if (co_await _deletedHere(source)) {
        co_return resolved;
    }
    PayloadRead read = co_await resolvePayload(source, std::move(conversation));
    _context->ensureActive();
    resolved.readLater = read.readLater;
    resolved.stored = co_await _withMetadata(std::move(message), std::move(read.payload));
    co_return resolved;
}

template<typename Message>
QCoro::Task<std::optional<LocalStoredMessageInsert>>
MessageResolver::_withMetadata(Message message, std::optional<ResolvedMessagePayload> payload)
{
    const auto self = shared_from_this();
    if (!payload) {
        co_return std::nullopt;
    }
    co_await seedMediaMetadata(*payload);
    _context->ensureActive();
    // Read from its copy, or holding the place of one: edits never reach it.
    if ((message.ciphertext && message.senderDeviceId) || payload->contentType == LocalMessage::withoutCopyHere) {
        co_return withEditMark(storedMessage(message, *payload), 0, std::nullopt);
    }
    co_return storedMessage(message, *payload);
}

QCoro::Task<bool> MessageResolver::_deletedHere(Source source)
{
    const auto self = shared_from_this();
    // A plain copy is cheap, and the store keeps it out anyway.
    if (!source.ciphertext || !co_await _context->store().wasMessageDeleted(source.messageId)) {
        co_return false;
    }
    qCInfo(logE2e).noquote() << logLine(QStringLiteral("deletedMessageSkipped"),
                                        {{QStringLiteral("conv"), source.conversationId},
                                         {QStringLiteral("message"), source.messageId},
                                         {QStringLiteral("from"), originName(source.origin)}});
    co_return true;
}

QCoro::Task<std::optional<LocalMessage>> MessageResolver::_storedCopy(Source source,
                                                                      std::optional<LocalConversation> conversation)
{
    const auto self = shared_from_this();
    // In a conversation whose text is encrypted, a message without a copy is the user's own one
    // sent from this device (or one the server made up). Plain fields elsewhere are taken as they
    // come, so that the server's later word on them counts.
    const bool encrypted = conversation && ConversationSecurity::encryptsText(*conversation);
    if (!source.ciphertext && !encrypted) {
        co_return std::nullopt;
    }
    std::optional<LocalMessage> stored =
        co_await _context->store().getMessageById(source.messageId, _context->session().uin);
    // A row that only keeps the place of a message without a copy here is no copy: one that comes
    // now is read.
    if (stored
        && (stored->conversationId() != source.conversationId
            || stored->contentType() == LocalMessage::withoutCopyHere)) {
        stored.reset();
    }
    co_return stored;
}

QCoro::Task<MessageResolver::PayloadRead> MessageResolver::resolvePayload(Source source,
                                                                          std::optional<LocalConversation> conversation)
{
    const auto self = shared_from_this();
    const std::shared_ptr<ChatContext> context = _context;
    if (!source.ciphertext) {
        if (conversation && ConversationSecurity::isEncryptedPmConversation(*conversation, context->session().uin)) {
            if (source.text.value_or(QString()).isEmpty()) {
                // No copy for this device, and no text in the clear either: the sender has not
                // encrypted it for this device yet (a send cut short, to be repeated), or sent it
                // before this device was linked. Nothing to read, and nothing refused; a copy that
                // comes later is stored then.
                qCInfo(logE2e).noquote() << logLine(QStringLiteral("messageWithoutCopy"),
                                                    {{QStringLiteral("conv"), source.conversationId},
                                                     {QStringLiteral("sender"), source.senderUin},
                                                     {QStringLiteral("message"), source.messageId},
                                                     {QStringLiteral("from"), originName(source.origin)}});
                // The history keeps its place, so that the conversation can say why nothing shows
                // there; a pushed one is still on its way to this device.
                if (source.origin == Origin::push) {
                    co_return PayloadRead{};
                }
                ResolvedMessagePayload withoutCopy;
                withoutCopy.contentType = LocalMessage::withoutCopyHere;
                co_return PayloadRead{withoutCopy, false};
            }
            logRefused(source, QStringLiteral("Message without ciphertext in an encrypted conversation."));
            co_return PayloadRead{};
        }
        co_return PayloadRead{plainPayload(source), false};
    }
    if (!source.senderDeviceId) {
        logRefused(source, QStringLiteral("Message names no sender device."));
        co_return PayloadRead{};
    }
    const std::shared_ptr<RequestQueue> queue = _queue;
    const DecryptedCopies::Decryption decryption = [context, queue, source] { return decrypt(context, queue, source); };
    QCoro::Task<DecryptedPmPayload> once = _decrypted.once(copyKey(source), decryption);
    co_return co_await decryptedOrLogged(context, source, std::move(once));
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
        fileName = voiceNoteName + (payload.mimeType ? MediaCache::extensionForMimeType(payload.mimeType) : QString());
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
