#include "e2e/E2eService.h"

#include "crypto/SecureRandom.h"
#include "db/LocalDatabase.h"
#include "e2e/E2eConversationSecurity.h"
#include "e2e/E2eConversationTargets.h"
#include "e2e/E2eIdentityGenerator.h"
#include "e2e/E2eMediaBlob.h"
#include "e2e/E2ePmPayload.h"
#include "e2e/E2eRatchet.h"
#include "e2e/E2eSafetyNumber.h"
#include "e2e/E2eSessionAgreement.h"
#include "e2e/E2eSessionHeader.h"
#include "platform/Clock.h"
#include "platform/FormatException.h"
#include "platform/Log.h"
#include "platform/StateError.h"

#include <QSet>

namespace {

// UINs travel as numbers and are kept as their decimal text; one text per number keeps the
// session rows and the shared set-ups keyed consistently.
qint64 parseUin(const QString &text)
{
    bool ok = false;
    const qulonglong value = text.trimmed().toULongLong(&ok);
    if (!ok) {
        throw FormatException(QStringLiteral("Invalid UIN: %1").arg(text));
    }
    return qint64(value);
}

QString uinText(const QString &text)
{
    return QString::number(qulonglong(parseUin(text)));
}

QString deviceKey(const QString &deviceId)
{
    return deviceId.trimmed().toLower();
}

QStringList deviceKeys(const QStringList &deviceIds)
{
    QStringList keys;
    keys.reserve(deviceIds.size());
    for (const QString &id : deviceIds) {
        keys.append(deviceKey(id));
    }
    return keys;
}

QList<StoredRatchetSession> listedOnly(const QList<StoredRatchetSession> &sessions, const QStringList &listed)
{
    const QSet<QString> devices(listed.cbegin(), listed.cend());
    QList<StoredRatchetSession> kept;
    for (const StoredRatchetSession &session : sessions) {
        if (devices.contains(session.peerDeviceId)) {
            kept.append(session);
        }
    }
    return kept;
}

// A session this device keeps: one without a peer UIN is replaced by a new one.
QCoro::Task<bool> hasUsableSession(E2eKeyStore &store, QString deviceId)
{
    const std::optional<StoredRatchetSession> stored = co_await store.getRatchetSession(std::move(deviceId));
    co_return stored && !stored->peerUserUin.isEmpty();
}

// A preview travels in the payload as its four texts; without one, all four are absent.
void setLinkPreview(DecryptedPmPayload &payload, const std::optional<LinkPreviewSnapshot> &preview)
{
    if (!preview) {
        return;
    }
    payload.linkPreviewUrl = preview->url;
    payload.linkPreviewTitle = preview->title;
    payload.linkPreviewDescription = preview->description;
    payload.linkPreviewSiteName = preview->siteName;
}

} // namespace

E2eService::E2eService() : E2eService(LocalDatabase::instance(), SecureRandom::instance()) {}

E2eService::E2eService(LocalDatabase &database, RandomSource &random) : _keyStore(database), _random(random) {}

// Identity and prekeys --------------------------------------------------------------------------

QCoro::Task<> E2eService::ensureDeviceBootstrap(E2eServerPort &server, AccountSession session,
                                                bool forceGenerateOneTimeBatch)
{
    const QString key = session.deviceId;
    // A named function, not a temporary inside co_await: GCC 12 destroys such temporaries twice.
    std::function<QCoro::Task<LocalE2eIdentity>()> bootstrap = [this, &server, forceGenerateOneTimeBatch,
                                                                session = std::move(session)]() mutable {
        return _ensureLocalIdentity(server, forceGenerateOneTimeBatch, std::move(session));
    };
    co_await _deviceBootstraps.run(key, std::move(bootstrap));
}

QCoro::Task<> E2eService::handlePrekeyLow(E2eServerPort &server, PrekeyLowEvent event, AccountSession session)
{
    if (deviceKey(event.deviceId) != deviceKey(session.deviceId)) {
        co_return;
    }
    co_await ensureDeviceBootstrap(server, std::move(session), true);
}

QCoro::Task<LocalE2eIdentity> E2eService::_ensureLocalIdentity(E2eServerPort &server, bool force,
                                                               AccountSession session)
{
    const KeyedAsyncMutex::Lock lock = co_await _identityLocks.lock(session.deviceId);
    std::optional<LocalE2eIdentity> stored = co_await _keyStore.getIdentity(session.deviceId);
    const QDateTime now = Clock::instance().now();
    LocalE2eIdentity identity;
    if (!stored) {
        GeneratedIdentityBundle generated = E2eIdentityGenerator::generateIdentity(session.deviceId, _random, now);
        co_await _keyStore.saveIdentityAndPrekeys(generated.identity, std::move(generated.oneTimePrekeys));
        identity = std::move(generated.identity);
        qCInfo(logE2e).noquote() << logLine(QStringLiteral("identityGenerated"),
                                            {{QStringLiteral("device"), session.deviceId}});
    } else if (force) {
        GeneratedOneTimePrekeys batch =
            E2eIdentityGenerator::generateOneTimePrekeys(stored->nextOneTimePrekeyId, _random, now);
        identity = std::move(*stored);
        identity.nextOneTimePrekeyId = batch.nextPrekeyId;
        identity.updatedAt = now;
        co_await _keyStore.saveIdentityAndPrekeys(identity, std::move(batch.prekeys));
    } else {
        identity = std::move(*stored);
    }
    co_await _publishPendingPrekeys(server, identity);
    co_return identity;
}

QCoro::Task<> E2eService::_publishPendingPrekeys(E2eServerPort &server, const LocalE2eIdentity &identity)
{
    const QList<LocalOneTimePrekey> pending = co_await _keyStore.getUnuploadedOneTimePrekeys(maxPrekeysPerUpload);
    if (pending.isEmpty()) {
        co_return;
    }
    E2ePrekeyUpload upload;
    upload.identityAgreementPublicKey = identity.identityAgreementPublicKey;
    upload.identityPublicKey = identity.identityPublicKey;
    upload.signedPrekeyPublic = identity.signedPrekeyPublic;
    upload.signedPrekeyId = identity.signedPrekeyId;
    upload.signedPrekeySignature = identity.signedPrekeySignature;
    QList<quint32> ids;
    for (const LocalOneTimePrekey &prekey : pending) {
        upload.oneTimePrekeys.append(E2eOneTimePrekey{prekey.prekeyId, prekey.publicKey});
        ids.append(prekey.prekeyId);
    }
    co_await server.uploadPrekeys(std::move(upload));
    co_await _keyStore.markOneTimePrekeysUploaded(std::move(ids));
}

// Sessions ----------------------------------------------------------------------------------------

QCoro::Task<> E2eService::ensureUserRatchetSessions(E2eServerPort &server, bool includeThisDevice,
                                                    AccountSession session, QString uin)
{
    co_await _sharedUserSessions(server, includeThisDevice, std::move(session), std::move(uin));
}

QCoro::Task<> E2eService::ensurePeerRatchetSessions(E2eServerPort &server, QString peerUin, AccountSession session)
{
    co_await _sharedUserSessions(server, false, std::move(session), std::move(peerUin));
}

QCoro::Task<QStringList> E2eService::_sharedUserSessions(E2eServerPort &server, bool includeThisDevice,
                                                         AccountSession session, QString uin)
{
    const QString canonicalUin = uinText(uin);
    const QString key = session.deviceId + QLatin1Char(':') + canonicalUin + QLatin1Char(':')
        + (includeThisDevice ? QStringLiteral("true") : QStringLiteral("false"));
    std::function<QCoro::Task<QStringList>()> setUp = [this, &server, includeThisDevice, session = std::move(session),
                                                       canonicalUin]() mutable {
        return _ensureUserSessions(server, includeThisDevice, std::move(session), canonicalUin);
    };
    co_return co_await _sessionSetups.run(key, std::move(setUp));
}

QCoro::Task<QStringList> E2eService::_ensureUserSessions(E2eServerPort &server, bool includeThisDevice,
                                                         AccountSession session, QString uin)
{
    const LocalE2eIdentity identity = co_await _ensureLocalIdentity(server, false, session);
    const QStringList listed = co_await server.listUserDevices(parseUin(uin));
    const QStringList devices = deviceKeys(listed);
    const QString thisDevice = deviceKey(session.deviceId);
    for (const QString &device : devices) {
        if (!includeThisDevice && device == thisDevice) {
            continue;
        }
        co_await _ensureDeviceSession(server, identity, device, uin);
    }
    co_return devices;
}

QCoro::Task<> E2eService::_ensureDeviceSession(E2eServerPort &server, LocalE2eIdentity identity, QString deviceId,
                                               QString uin)
{
    {
        const KeyedAsyncMutex::Lock lock = co_await _deviceLocks.lock(deviceId);
        if (co_await hasUsableSession(_keyStore, deviceId)) {
            co_return;
        }
    }
    const std::optional<FetchedPrekeyBundle> bundle = co_await _fetchVerifiedBundle(server, deviceId);
    if (!bundle) {
        co_return;
    }
    const KeyedAsyncMutex::Lock lock = co_await _deviceLocks.lock(deviceId);
    // A first message from that device may have opened a session while the bundle was on its way.
    if (co_await hasUsableSession(_keyStore, deviceId)) {
        co_return;
    }
    StoredRatchetSession created =
        E2eSessionAgreement::createInitiatorRatchetSession(*bundle, identity, uin, _random, Clock::instance().now());
    created.peerDeviceId = deviceId;
    co_await _keyStore.saveRatchetSession(std::move(created));
}

QCoro::Task<std::optional<FetchedPrekeyBundle>> E2eService::_fetchVerifiedBundle(E2eServerPort &server,
                                                                                 QString deviceId)
{
    FetchedPrekeyBundle bundle = co_await server.fetchPrekeys(deviceId);
    // A bundle of another device would put that device's keys under this one's id.
    if (deviceKey(bundle.deviceId) != deviceId || !E2eSessionAgreement::verifyBundle(bundle)) {
        qCWarning(logE2e).noquote() << logLine(QStringLiteral("bundleRejected"),
                                               {{QStringLiteral("device"), deviceId}});
        co_return std::nullopt;
    }
    bundle.deviceId = deviceId;
    co_return bundle;
}

// Encryption --------------------------------------------------------------------------------------

QCoro::Task<QList<EncryptedPmTarget>> E2eService::encryptPmText(E2eServerPort &server, qint64 conversationId,
                                                                QString peerUin, QString text,
                                                                std::optional<qint64> replyTo,
                                                                std::optional<LinkPreviewSnapshot> linkPreview,
                                                                AccountSession session)
{
    DecryptedPmPayload payload;
    payload.contentType = 0;
    payload.text = std::move(text);
    payload.replyTo = replyTo;
    setLinkPreview(payload, linkPreview);
    SecretBytes encoded = E2ePmPayload::encode(payload);
    co_return co_await _encryptPmPayload(server, conversationId, std::move(peerUin), std::move(encoded),
                                         std::move(session));
}

QCoro::Task<QList<EncryptedPmTarget>>
E2eService::encryptPmMedia(E2eServerPort &server, int contentType, qint64 conversationId, QString peerUin,
                           QString caption, QString mediaRef, SecretBytes mediaKey, QString mimeType, qint64 fileSize,
                           std::optional<LinkPreviewSnapshot> linkPreview, AccountSession session,
                           std::optional<qint64> replyTo)
{
    DecryptedPmPayload payload;
    payload.contentType = contentType;
    payload.text = std::move(caption);
    payload.mediaRef = std::move(mediaRef);
    payload.replyTo = replyTo;
    payload.mediaKey = std::move(mediaKey);
    payload.mimeType = std::move(mimeType);
    payload.size = fileSize;
    setLinkPreview(payload, linkPreview);
    SecretBytes encoded = E2ePmPayload::encode(payload);
    co_return co_await _encryptPmPayload(server, conversationId, std::move(peerUin), std::move(encoded),
                                         std::move(session));
}

QCoro::Task<QList<EncryptedPmTarget>> E2eService::_encryptPmPayload(E2eServerPort &server, qint64 conversationId,
                                                                    QString peerUin, SecretBytes payload,
                                                                    AccountSession session)
{
    const LocalE2eIdentity identity = co_await _ensureLocalIdentity(server, false, session);
    const QString ownUin = uinText(session.uin);
    const QString peer = uinText(peerUin);
    const bool peerIsUser = peer == ownUin;
    const QStringList ownDevices = co_await _sharedUserSessions(server, true, session, ownUin);
    QStringList peerDevices;
    if (!peerIsUser) {
        peerDevices = co_await _sharedUserSessions(server, false, session, peer);
    }
    // Arguments are named first: GCC 12 destroys temporaries of a co_await expression twice.
    const std::optional<QString> peerTarget = peerIsUser ? std::nullopt : std::optional<QString>(peer);
    const QString thisDevice = deviceKey(session.deviceId);
    const QList<StoredRatchetSession> targets =
        co_await _collectConversationTargets(ownUin, ownDevices, peerTarget, peerDevices, thisDevice);
    QList<EncryptedPmTarget> copies;
    copies.reserve(targets.size());
    for (const StoredRatchetSession &target : targets) {
        copies.append(co_await _encryptForTarget(server, conversationId, identity, payload, target));
    }
    co_return copies;
}

QCoro::Task<QList<StoredRatchetSession>> E2eService::_collectConversationTargets(QString ownUin, QStringList ownDevices,
                                                                                 std::optional<QString> peerUin,
                                                                                 QStringList peerDevices,
                                                                                 QString thisDeviceId)
{
    // Only devices the server lists now get a copy. Sessions of unlisted devices stay stored: a
    // device missing from one listing may still have messages on the way, and keeps its session.
    const QList<StoredRatchetSession> own =
        listedOnly(co_await _keyStore.getRatchetSessionsForUser(ownUin), ownDevices);
    QList<StoredRatchetSession> peer;
    if (peerUin) {
        peer = listedOnly(co_await _keyStore.getRatchetSessionsForUser(*peerUin), peerDevices);
    }
    co_return E2eConversationTargets::collect(own, peer, !peerUin, thisDeviceId);
}

QCoro::Task<EncryptedPmTarget> E2eService::_encryptForTarget(E2eServerPort &server, qint64 conversationId,
                                                             LocalE2eIdentity identity, SecretBytes payload,
                                                             StoredRatchetSession target)
{
    const KeyedAsyncMutex::Lock lock = co_await _deviceLocks.lock(target.peerDeviceId);
    // The row as it is now, not as collected: a decryption may have moved it on meanwhile.
    std::optional<StoredRatchetSession> stored = co_await _keyStore.getRatchetSession(target.peerDeviceId);
    const StoredRatchetSession session =
        co_await _ensureOutboundSessionBootstrap(server, identity, std::move(stored), std::move(target));
    OutboundEncryption encrypted = E2eRatchet::encryptForTarget(session, identity, conversationId, payload.view(),
                                                                _random, Clock::instance().now());
    co_await _keyStore.saveRatchetSession(std::move(encrypted.session));
    co_return std::move(encrypted.target);
}

QCoro::Task<StoredRatchetSession>
E2eService::_ensureOutboundSessionBootstrap(E2eServerPort &server, LocalE2eIdentity identity,
                                            std::optional<StoredRatchetSession> stored, StoredRatchetSession target)
{
    if (stored && stored->isRatcheting()) {
        co_return std::move(*stored);
    }
    const QString peerUin = stored ? stored->peerUserUin : target.peerUserUin;
    const std::optional<FetchedPrekeyBundle> bundle = co_await _fetchVerifiedBundle(server, target.peerDeviceId);
    if (!bundle) {
        throw StateError(QStringLiteral("Peer signed prekey verification failed."));
    }
    StoredRatchetSession created = E2eSessionAgreement::createInitiatorRatchetSession(*bundle, identity, peerUin,
                                                                                      _random, Clock::instance().now());
    co_await _keyStore.saveRatchetSession(created);
    co_return created;
}

// Decryption --------------------------------------------------------------------------------------

QCoro::Task<DecryptedPmPayload> E2eService::decryptPmMessage(QByteArray ciphertext, E2eServerPort &server,
                                                             qint64 conversationId, std::optional<qint64> replyTo,
                                                             QString senderDeviceId, QString senderUin,
                                                             AccountSession session,
                                                             std::optional<QByteArray> sessionHeader)
{
    const QString sender = deviceKey(senderDeviceId);
    const QString senderUinText = uinText(senderUin);
    const bool ownMessage = senderUinText == uinText(session.uin) && sender == deviceKey(session.deviceId);
    const KeyedAsyncMutex::Lock lock = co_await _deviceLocks.lock(sender);

    const std::optional<StoredRatchetSession> stored = co_await _keyStore.getRatchetSession(sender);
    if (!stored && !sessionHeader) {
        throw StateError(QStringLiteral("Missing X3DH header for a new encrypted device session."));
    }
    if (stored) {
        std::exception_ptr storedFailure;
        try {
            RatchetDecryption result = co_await _decryptWithStoredSession(ciphertext, conversationId, *stored, sender,
                                                                          ownMessage, sessionHeader);
            DecryptedPmPayload payload = E2ePmPayload::decode(result.plaintext.view(), replyTo);
            co_await _keyStore.saveReceivedMessage(sender, std::move(result.session),
                                                   std::move(result.skippedKeysToSave), result.takenSkippedKeyCounter);
            co_return payload;
        } catch (...) {
            storedFailure = std::current_exception();
        }
        if (!sessionHeader) {
            std::rethrow_exception(storedFailure);
        }
    }

    // A session from the key agreement in the header.
    const E2eSessionHeader header = E2eSessionHeader::parse(*sessionHeader);
    header.requireKeyAgreement();
    const LocalE2eIdentity identity = co_await _ensureLocalIdentity(server, false, session);
    std::optional<LocalOneTimePrekey> namedPrekey;
    if (header.oneTimePrekeyId) {
        namedPrekey = co_await _keyStore.getOneTimePrekey(*header.oneTimePrekeyId);
        if (namedPrekey) {
            co_await _keyStore.markOneTimePrekeyConsumed(namedPrekey->prekeyId);
        }
    }
    const StoredRatchetSession rebuilt = E2eSessionAgreement::buildInboundSessionFromHeader(
        header, identity, sender, senderUinText, namedPrekey, Clock::instance().now());
    RatchetDecryption result = E2eRatchet::decrypt(ciphertext, conversationId, rebuilt, sender, ownMessage,
                                                   sessionHeader, {}, Clock::instance().now());
    DecryptedPmPayload payload = E2ePmPayload::decode(result.plaintext.view(), replyTo);
    if (!result.session) {
        // The device's own message changes no session.
        co_return payload;
    }
    const QByteArray &agreement = *header.ephemeralPublicKey;
    bool adopt = !stored;
    if (stored) {
        // A message of an agreement taken up before belongs to the past of the stored session:
        // it reads with the rebuilt one, which is then dropped.
        const bool seenBefore = co_await _keyStore.hasAdoptedAgreement(sender, agreement);
        const bool namesUnusedPrekey = namedPrekey && !namedPrekey->consumed;
        adopt = !seenBefore && _adoptsRebuiltSession(*stored, header, namesUnusedPrekey);
    }
    if (adopt) {
        co_await _keyStore.saveAdoptedSession(std::move(*result.session), std::move(result.skippedKeysToSave),
                                              agreement);
        if (stored) {
            qCInfo(logE2e).noquote() << logLine(QStringLiteral("sessionReplaced"),
                                                {{QStringLiteral("device"), sender}});
        }
    }
    co_return payload;
}

QCoro::Task<RatchetDecryption> E2eService::_decryptWithStoredSession(QByteArray ciphertext, qint64 conversationId,
                                                                     StoredRatchetSession stored,
                                                                     QString senderDeviceId, bool ownMessage,
                                                                     std::optional<QByteArray> header)
{
    // The one saved key the message may need is read first; it is deleted only with the save.
    std::optional<SecretBytes> savedKey;
    const std::optional<quint32> counter = E2eRatchet::skippedKeyCounter(ciphertext, stored, ownMessage, header);
    if (counter) {
        std::optional<StoredSkippedMessageKey> key = co_await _keyStore.getSkippedMessageKey(senderDeviceId, *counter);
        if (key) {
            savedKey = std::move(key->messageKey);
        }
    }
    const E2eRatchet::SkippedKeyLookup lookup = [&savedKey, counter](quint32 wanted) -> std::optional<SecretBytes> {
        return counter && wanted == *counter ? savedKey : std::nullopt;
    };
    co_return E2eRatchet::decrypt(ciphertext, conversationId, stored, senderDeviceId, ownMessage, header, lookup,
                                  Clock::instance().now());
}

bool E2eService::_adoptsRebuiltSession(const StoredRatchetSession &stored, const E2eSessionHeader &header,
                                       bool namesUnusedPrekey)
{
    const QByteArray &ephemeral = *header.ephemeralPublicKey;
    // Agreements taken up are remembered (see decryptPmMessage); these signs also cover the ones
    // taken up before that. A one-time prekey is consumed by the first message of its session, so
    // a prekey still unused marks a new one; without a prekey the stored session's keys tell,
    // until the opener's next ratchet step replaces its ephemeral key there.
    const bool fresh = header.oneTimePrekeyId ? namesUnusedPrekey
                                              : ephemeral != stored.initiatorEphemeralPublicKey.value_or(QByteArray())
            && ephemeral != stored.remoteRatchetPublicKey.value_or(QByteArray());
    if (!fresh) {
        return false;
    }
    // Both devices opened a session and sent on it before hearing from the other: both keep the
    // one whose opener's ephemeral key sorts first, so they end up on the same session.
    const bool ownOpenedUnanswered = stored.initiatorEphemeralPublicKey && !stored.pendingInitialMessage
        && !stored.needsSendingRatchet && stored.receivingCounter == 0
        && stored.localRatchetPublicKey == stored.initiatorEphemeralPublicKey;
    if (ownOpenedUnanswered && E2eSafetyNumber::compareBytes(*stored.initiatorEphemeralPublicKey, ephemeral) < 0) {
        return false;
    }
    return true;
}

// Media and conversation security -----------------------------------------------------------------

EncryptedMediaBlob E2eService::encryptMediaBlob(QByteArrayView plain)
{
    return E2eMediaBlob::encrypt(plain, _random);
}

QByteArray E2eService::decryptMediaBlob(QByteArrayView blob, const SecretBytes &key) const
{
    return E2eMediaBlob::decrypt(blob, key);
}

QCoro::Task<ConversationSecuritySnapshot>
E2eService::buildConversationSecurity(QString peerUin, std::optional<QString> storedSafetyNumber,
                                      AccountSession session)
{
    const QString peer = uinText(peerUin);
    const QString own = uinText(session.uin);
    if (peer == own) {
        co_return ConversationSecuritySnapshot::notAvailable();
    }
    const std::optional<LocalE2eIdentity> identity = co_await _keyStore.getIdentity(session.deviceId);
    if (!identity) {
        co_return ConversationSecuritySnapshot::notAvailable();
    }
    const QList<StoredRatchetSession> peerSessions = co_await _keyStore.getRatchetSessionsForUser(peer);
    co_return E2eConversationSecurity::build(peer, own, storedSafetyNumber, identity->identityPublicKey, peerSessions);
}
