/*
 * Turns one text or media message into a set of per-device ciphertexts and sends them one request
 * at a time. send() handles an outbox row and settles the saved-messages case, then joins
 * sendText(); sendText() and sendMedia() differ only in what they encrypt and both end in
 * _sendToTargets(). That method checks that the peer is reached before the first request leaves,
 * and refreshes the security state after the last. The context is checked again after awaits,
 * since the service can be disposed while a coroutine is suspended.
 */
#include "chat/EncryptedFanout.h"

#include "e2e/TalvoE2eServerPort.h"
#include "platform/StateError.h"
#include "protocol/MessagingRequests.h"

#include <QSet>

namespace {

// Ids are put in lower case, so whoever looks one up must lower it too; several sessions of one
// device count once.
QSet<QString> deviceIds(const QList<StoredRatchetSession> &sessions)
{
    QSet<QString> ids;
    for (const StoredRatchetSession &session : sessions) {
        ids.insert(session.peerDeviceId.toLower());
    }
    return ids;
}

// Shared by two failures that mean the same to the caller: a conversation that names no peer, and
// a set of targets without a device of the peer.
const QString noPeerDevices = QStringLiteral("No E2E-ready devices are available for this PM.");

// A conversation that names no peer (a deleted account's) has nobody to encrypt for.
QString requireNamedPeer(const LocalConversation &conversation)
{
    const QString peerUin = conversation.peerUin().value_or(QString());
    if (peerUin.isEmpty()) {
        throw StateError(noPeerDevices);
    }
    return peerUin;
}

} // namespace

EncryptedFanout::EncryptedFanout(std::shared_ptr<ChatContext> context, std::shared_ptr<ConversationSecurity> security)
    : _context(std::move(context)), _security(std::move(security))
{}

QCoro::Task<std::optional<SendMessageResult>> EncryptedFanout::send(std::shared_ptr<TalvoProtocolClient> client,
                                                                    LocalConversation conversation, OutboxMessage row,
                                                                    std::optional<LinkPreviewSnapshot> preview)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const AccountSession session = context.session();
    const QString peerUin = conversation.peerUin().value_or(QString());
    const bool savedMessages = peerUin == session.uin;
    // Only a conversation with oneself asks this. Giving none here, before anything is encrypted
    // or sent, lets the caller still choose the plain form without the message going out twice.
    if (savedMessages && !co_await _userHasOtherDevice(client)) {
        co_return std::nullopt;
    }
    SendMessageOptions envelope;
    envelope.replyTo = row.replyTo();
    envelope.clientMessageId = row.clientMessageId();
    co_return co_await sendText(client, conversation, row.textContent(), envelope, preview);
}

QCoro::Task<SendMessageResult> EncryptedFanout::sendText(std::shared_ptr<TalvoProtocolClient> client,
                                                         LocalConversation conversation, QString text,
                                                         SendMessageOptions envelope,
                                                         std::optional<LinkPreviewSnapshot> preview)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const AccountSession session = context.session();
    // Checked before the encryption, so that nothing is encrypted for a conversation with nobody
    // on the other side.
    const QString peerUin = requireNamedPeer(conversation);
    const qint64 conversationId = conversation.conversationId();
    // The encryption makes sure of the sessions with every device the server lists for the user
    // and the peer, so no separate ratchet set-up goes before it.
    TalvoE2eServerPort server(client);
    // `server` is handed over as a local object and lives in this coroutine's frame, so the
    // encryption must be awaited here and not passed on as an unfinished task.
    const QList<EncryptedPmTarget> targets =
        co_await context.e2e().encryptPmText(server, conversationId, peerUin, text, envelope.replyTo, preview, session);
    context.ensureActive();
    co_return co_await _sendToTargets(client, conversation, targets, envelope);
}

QCoro::Task<SendMessageResult> EncryptedFanout::sendMedia(std::shared_ptr<TalvoProtocolClient> client,
                                                          LocalConversation conversation, EncryptedPmMedia media,
                                                          SendMessageOptions envelope,
                                                          std::optional<LinkPreviewSnapshot> preview)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const AccountSession session = context.session();
    const QString peerUin = requireNamedPeer(conversation);
    const qint64 conversationId = conversation.conversationId();
    // As for a text, the encryption makes sure of the sessions itself.
    TalvoE2eServerPort server(client);
    // The reply id inside the copies comes from `media.replyTo`, while the one in the clear comes
    // from `envelope`. A caller sending a reply has to set both for them to agree.
    const QList<EncryptedPmTarget> targets = co_await context.e2e().encryptPmMedia(
        server, media.contentType, conversationId, peerUin, media.caption, media.mediaRef, media.key, media.mimeType,
        media.fileSize, preview, session, media.replyTo);
    context.ensureActive();
    co_return co_await _sendToTargets(client, conversation, targets, envelope);
}

QCoro::Task<SendMessageResult> EncryptedFanout::_sendToTargets(std::shared_ptr<TalvoProtocolClient> client,
                                                               LocalConversation conversation,
                                                               QList<EncryptedPmTarget> targets,
                                                               SendMessageOptions envelope)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    // An empty list would skip the loop below and leave `first` unset when it is dereferenced at
    // the end.
    if (targets.isEmpty()) {
        throw StateError(QStringLiteral("No encrypted PM targets are available."));
    }
    const QString peerUin = conversation.peerUin().value_or(QString());
    // In the saved-messages conversation the targets are the user's own devices, so there is no
    // separate peer to look for.
    if (peerUin != context.session().uin) {
        co_await _requirePeerCopy(peerUin, targets);
    }
    const qint64 conversationId = conversation.conversationId();
    std::optional<SendMessageResult> first;
    // Three targets make three requests, each awaited before the next. They differ only in
    // ciphertext, device id and session header; the client message id stays that of the envelope.
    // When one fails, the copies before it have already gone and the rest are not sent.
    for (const EncryptedPmTarget &target : targets) {
        SendMessageOptions options = envelope;
        options.ciphertext = target.ciphertext;
        options.targetDeviceId = target.targetDeviceId;
        options.x3dhHeader = target.sessionHeader;
        const SendMessageResult reply = co_await MessagingRequests::sendMessage(*client, conversationId, options);
        context.ensureActive();
        if (!first) {
            first = reply;
        }
    }
    // The row already at hand is passed along, which spares reading it again.
    co_await _security->refreshPmSecurityState(conversationId, conversation);
    co_return *first;
}

// Brings the sessions up to date first, then reads them back from the key store and leaves out
// this device. Sessions with devices a and b, seen from a, leave b and give true; a alone gives
// false. It holds no reference to the object itself: send() does so while awaiting it.
QCoro::Task<bool> EncryptedFanout::_userHasOtherDevice(std::shared_ptr<TalvoProtocolClient> client)
{
    ChatContext &context = *_context;
    const AccountSession session = context.session();
    TalvoE2eServerPort server(std::move(client));
    co_await context.e2e().ensureUserRatchetSessions(server, true, session, session.uin);
    context.ensureActive();
    const QList<StoredRatchetSession> sessions = co_await context.e2e().keyStore().getRatchetSessionsForUser(session.uin);
    context.ensureActive();
    QSet<QString> devices = deviceIds(sessions);
    devices.remove(session.deviceId.toLower());
    co_return !devices.isEmpty();
}

// Compares the targets with the peer's sessions in the key store, and one match is enough. With
// peer devices p1 and p2, targets u2 and p2 pass, while u2 alone fails. It must run before the
// first request, or the user's own devices would get a message the peer never receives.
QCoro::Task<> EncryptedFanout::_requirePeerCopy(QString peerUin, QList<EncryptedPmTarget> targets)
{
    ChatContext &context = *_context;
    const QList<StoredRatchetSession> sessions = co_await context.e2e().keyStore().getRatchetSessionsForUser(peerUin);
    context.ensureActive();
    const QSet<QString> peerDevices = deviceIds(sessions);
    for (const EncryptedPmTarget &target : targets) {
        if (peerDevices.contains(target.targetDeviceId.toLower())) {
            co_return;
        }
    }
    throw StateError(noPeerDevices);
}
