#include "e2e/E2eInboundDecryption.h"

#include "e2e/E2ePmPayload.h"
#include "e2e/E2eRatchet.h"
#include "e2e/E2eSafetyNumber.h"
#include "e2e/E2eSessionAgreement.h"
#include "e2e/E2eSessionHeader.h"
#include "platform/FormatException.h"
#include "platform/StateError.h"

E2eKeyStore::Step<E2eInboundOutcome> E2eInboundDecryption::decrypt(const E2eKeyStore::Reader &reader,
                                                                   const E2eReceivedCopy &copy,
                                                                   const std::optional<LocalE2eIdentity> &identity,
                                                                   bool storedTried)
{
    const ReadCopyId readCopy =
        ReadCopyId::of(copy.senderDeviceId, copy.ciphertext, copy.conversationId, copy.messageId);
    if (const std::optional<SecretBytes> kept = reader.readCopy(readCopy)) {
        E2eKeyStore::Step<E2eInboundOutcome> step;
        step.result.payload = E2ePmPayload::decode(kept->view(), copy.replyTo);
        return step;
    }
    E2eKeyStore::Step<E2eInboundOutcome> step = _decryptWithKeys(reader, copy, identity, storedTried);
    // Spending a key is written with the plaintext it gave, so that a crash before the message is
    // stored cannot leave it unreadable for good.
    if (step.result.payload && (!step.writes.sessions.isEmpty() || step.writes.usedSkippedKey)) {
        step.writes.readCopy.emplace(readCopy, E2ePmPayload::encode(*step.result.payload));
    }
    return step;
}

E2eKeyStore::Step<E2eInboundOutcome> E2eInboundDecryption::_decryptWithKeys(const E2eKeyStore::Reader &reader,
                                                                            const E2eReceivedCopy &copy,
                                                                            const std::optional<LocalE2eIdentity> &identity,
                                                                            bool storedTried)
{
    const std::optional<StoredRatchetSession> stored = reader.ratchetSession(copy.senderDeviceId);
    if (!stored && !copy.sessionHeader) {
        throw StateError(QStringLiteral("Missing X3DH header for a new encrypted device session."));
    }
    if (stored && !storedTried) {
        try {
            return _withStoredSession(reader, copy, *stored);
        } catch (...) {
            // Only a key agreement opens a session; any other header has nothing to rebuild
            // from, and the stored session's own error says what went wrong (a copy read before
            // finds its key spent).
            if (!carriesKeyAgreement(copy.sessionHeader)) {
                throw;
            }
        }
    }
    return _withRebuiltSession(reader, copy, stored, identity);
}

bool E2eInboundDecryption::carriesKeyAgreement(const std::optional<QByteArray> &sessionHeader)
{
    if (!sessionHeader) {
        return false;
    }
    try {
        return E2eSessionHeader::parse(*sessionHeader).carriesKeyAgreement();
    } catch (const FormatException &) {
        return false;
    }
}

E2eKeyStore::Step<E2eInboundOutcome> E2eInboundDecryption::_withStoredSession(const E2eKeyStore::Reader &reader,
                                                                              const E2eReceivedCopy &copy,
                                                                              const StoredRatchetSession &stored)
{
    // A saved key is only read here; it is deleted with the rest once the message authenticated.
    const E2eRatchet::SkippedKeyLookup savedKeys = [&reader,
                                                    &copy](const SkippedKeyId &id) -> std::optional<SecretBytes> {
        std::optional<StoredSkippedMessageKey> key = reader.skippedMessageKey(copy.senderDeviceId, id);
        return key ? std::optional<SecretBytes>(std::move(key->messageKey)) : std::nullopt;
    };
    RatchetDecryption result = E2eRatchet::decrypt(copy.ciphertext, copy.conversationId, stored, copy.senderDeviceId,
                                                   copy.ownMessage, copy.sessionHeader, savedKeys, copy.now);
    E2eKeyStore::Step<E2eInboundOutcome> step;
    step.result.payload = E2ePmPayload::decode(result.plaintext.view(), copy.replyTo);
    step.writes.peerDeviceId = copy.senderDeviceId;
    step.writes.skippedKeys = std::move(result.skippedKeysToSave);
    step.writes.usedSkippedKey = result.takenSkippedKey;
    if (result.session) {
        step.writes.sessions.append(std::move(*result.session));
    }
    return step;
}

E2eKeyStore::Step<E2eInboundOutcome>
E2eInboundDecryption::_withRebuiltSession(const E2eKeyStore::Reader &reader, const E2eReceivedCopy &copy,
                                          const std::optional<StoredRatchetSession> &stored,
                                          const std::optional<LocalE2eIdentity> &identity)
{
    const E2eSessionHeader header = E2eSessionHeader::parse(*copy.sessionHeader);
    header.requireKeyAgreement();
    E2eKeyStore::Step<E2eInboundOutcome> step;
    if (!identity) {
        return step;
    }
    std::optional<LocalOneTimePrekey> namedPrekey;
    if (header.oneTimePrekeyId) {
        namedPrekey = reader.oneTimePrekey(*header.oneTimePrekeyId);
    }
    // Consumed by naming it, whether or not the message then reads.
    if (namedPrekey) {
        step.writes.consumedPrekey = namedPrekey->prekeyId;
    }
    RatchetDecryption result;
    try {
        const StoredRatchetSession rebuilt = E2eSessionAgreement::buildInboundSessionFromHeader(
            header, *identity, copy.senderDeviceId, copy.senderUin, namedPrekey, copy.now);
        result = E2eRatchet::decrypt(copy.ciphertext, copy.conversationId, rebuilt, copy.senderDeviceId,
                                     copy.ownMessage, copy.sessionHeader, {}, copy.now);
        step.result.payload = E2ePmPayload::decode(result.plaintext.view(), copy.replyTo);
    } catch (...) {
        step.result.failure = std::current_exception();
        return step;
    }
    if (!result.session) {
        // The device's own message changes no session.
        return step;
    }
    const QByteArray &agreement = *header.ephemeralPublicKey;
    bool adopt = !stored;
    if (stored) {
        // A message of an agreement taken up before belongs to the past of the stored session:
        // it reads with the rebuilt one, which is then dropped.
        const bool seenBefore = reader.hasAdoptedAgreement(copy.senderDeviceId, agreement);
        const bool namesUnusedPrekey = namedPrekey && !namedPrekey->consumed;
        adopt = !seenBefore && adoptsRebuiltSession(*stored, header, namesUnusedPrekey);
    }
    if (adopt) {
        step.writes.peerDeviceId = copy.senderDeviceId;
        step.writes.skippedKeys = std::move(result.skippedKeysToSave);
        step.writes.sessions.append(std::move(*result.session));
        step.writes.adoptedAgreement = agreement;
        step.result.replacedSession = stored.has_value();
    }
    return step;
}

bool E2eInboundDecryption::adoptsRebuiltSession(const StoredRatchetSession &stored, const E2eSessionHeader &header,
                                                bool namesUnusedPrekey)
{
    const QByteArray &ephemeral = *header.ephemeralPublicKey;
    // Agreements taken up are remembered (see decrypt); these signs also cover the ones taken up
    // before that. A one-time prekey is consumed by the first message of its session, so a
    // prekey still unused marks a new one; without a prekey the stored session's keys tell,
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
