/*
 * Encrypts and decrypts the messages of one session, deriving each message key from a chain key
 * and a counter. Sending uses the sending chain, after a new Diffie-Hellman step if one is due;
 * receiving first follows the peer to a new chain when the header shows a new ratchet key. Keys of
 * counters that are jumped over go into the result for the caller to save, and come back through
 * the lookup when the late message arrives. Both directions work on a copy of the session and
 * return it, so the caller has to store what comes out.
 */
#include "e2e/E2eRatchet.h"

#include "crypto/AesGcm.h"
#include "crypto/RandomSource.h"
#include "crypto/X25519.h"
#include "e2e/CiphertextEnvelope.h"
#include "e2e/E2eAssociatedData.h"
#include "e2e/E2eKeyDerivation.h"
#include "e2e/E2eSessionHeader.h"
#include "platform/FormatException.h"
#include "platform/StateError.h"

#include <openssl/crypto.h>

namespace {

// Compares the contents in constant time; only the sizes can end the comparison early.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size() && (a.isEmpty() || CRYPTO_memcmp(a.constData(), b.constData(), a.size()) == 0);
}

// A receiving step is due when the peer's header shows a ratchet key other than the one held.
bool needsReceivingStep(const StoredRatchetSession &session, bool ownMessage,
                        const std::optional<E2eSessionHeader> &header)
{
    // Own messages are read with the sending chain, so they cause no step. A session without a
    // remote key compares as an empty one, which differs from any key that has bytes.
    return !ownMessage && header && header->ratchetPublicKey
        && !sameBytes(*header->ratchetPublicKey, session.remoteRatchetPublicKey.value_or(QByteArray()));
}

// The reference points into the optional passed in, so that session has to outlive its use and its
// chain key must not be replaced meanwhile.
const SecretBytes &requireChain(const std::optional<SecretBytes> &chain, const char *which, const QString &deviceId)
{
    if (!chain)
        throw StateError(QStringLiteral("Missing %1 chain key for device=%2.").arg(QLatin1String(which), deviceId));
    return *chain;
}

// The peer's ratchet key that names the session's current receiving chain.
QByteArray receivingChainName(const StoredRatchetSession &session)
{
    return session.remoteRatchetPublicKey.value_or(QByteArray());
}

// Covers from up to but not including to: 3 and 6 give the keys of 3, 4 and 5. The chain key
// itself does not advance, since every message key comes from the same chain key and its counter.
// The chain name is part of the id because counters start again at 0 on each new chain.
void deriveSkippedKeys(const SecretBytes &chainKey, const QByteArray &chainName, quint32 from, quint32 to,
                       QMap<SkippedKeyId, SecretBytes> &out)
{
    for (quint32 counter = from; counter < to; ++counter)
        out.insert({chainName, counter}, E2eKeyDerivation::deriveMessageKey(chainKey, counter));
}

// The key of a message from the peer on the given receiving chain: a saved skipped key for a
// counter already passed, otherwise derived, keeping the keys of any gap before it.
SecretBytes receivedMessageKey(const SecretBytes &chainKey, const QByteArray &chainName, quint32 receivingCounter,
                               quint32 counter, const QString &deviceId,
                               const E2eRatchet::SkippedKeyLookup &skippedKeys, RatchetDecryption &result)
{
    // The chain key could derive this key again, but only a saved one is accepted. A message that
    // was read in order has no saved key, so reading it a second time ends in the StateError.
    if (counter < receivingCounter) {
        const SkippedKeyId id{chainName, counter};
        std::optional<SecretBytes> saved = skippedKeys ? skippedKeys(id) : std::nullopt;
        if (!saved)
            throw StateError(
                QStringLiteral("Missing skipped message key for device=%1 counter=%2.").arg(deviceId).arg(counter));
        // The lookup does not remove the key, so its id is reported for the caller to act on.
        result.takenSkippedKey = id;
        return std::move(*saved);
    }
    // The counter is not below receivingCounter here, so the unsigned subtraction cannot wrap. A
    // gap of 200 passes and 201 is refused, before any key is derived, which bounds the work and
    // storage a single counter can demand.
    const quint32 gap = counter - receivingCounter;
    if (gap > E2eRatchet::maxSkippedMessages)
        throw StateError(
            QStringLiteral("Skipped-message window exceeded for device=%1 gap=%2.").arg(deviceId).arg(gap));
    deriveSkippedKeys(chainKey, chainName, receivingCounter, counter, result.skippedKeysToSave);
    return E2eKeyDerivation::deriveMessageKey(chainKey, counter);
}

// The associated data is rebuilt from the conversation, the counter and the sender device. It has
// to match what encryptForTarget used, or authentication fails even with the right key.
SecretBytes open(const SecretBytes &messageKey, const CiphertextEnvelope &envelope, qint64 conversationId,
                 const QString &senderDeviceId)
{
    QByteArray plain = AesGcm::decrypt(messageKey, envelope.nonce, envelope.ciphertextAndTag,
                                       E2eAssociatedData::build(conversationId, envelope.counter, senderDeviceId));
    // Wiping comes before the length check, so the plain array is already cleared if the check
    // throws.
    SecretBytes plaintext = SecretBytes::takeAndWipe(plain);
    if (plaintext.size() != envelope.plaintextLength)
        throw FormatException(QStringLiteral("Ciphertext plaintext length mismatch."));
    return plaintext;
}

StoredRatchetSession afterReceiving(StoredRatchetSession session, quint32 counter, const QDateTime &now)
{
    // The counter only moves forward: with receivingCounter 6, a message 6 makes it 7, while a
    // late message 2 leaves it at 6.
    session.receivingCounter = qMax(session.receivingCounter, counter + 1);
    session.pendingInitialMessage = false;
    session.updatedAt = now;
    return session;
}

std::optional<E2eSessionHeader> parseHeader(const std::optional<QByteArray> &header)
{
    return header ? std::optional<E2eSessionHeader>(E2eSessionHeader::parse(*header)) : std::nullopt;
}

} // namespace

// Starts a new sending chain from a fresh key pair and the peer's current ratchet key. The
// receiving chain and its counter stay as they are, because the peer may go on sending on that
// chain until it sees the new public key.
StoredRatchetSession E2eRatchet::performOutboundRatchetStep(const StoredRatchetSession &session, RandomSource &random,
                                                            const QDateTime &now)
{
    if (!session.remoteRatchetPublicKey)
        throw StateError(QStringLiteral("Missing remote ratchet public key for outbound step."));
    X25519KeyPair pair = X25519::generateKeyPair(random);
    RatchetStep step = E2eKeyDerivation::deriveDhRatchetStep(pair.privateKey, pair.publicKey,
                                                             *session.remoteRatchetPublicKey, session.rootKey);
    StoredRatchetSession next = session;
    next.rootKey = std::move(step.rootKey);
    next.sendingChainKey = std::move(step.chainKey);
    // Records how many messages the old chain carried: after counters 0 to 6 it is 7. The peer
    // needs this number to keep the keys of messages from the old chain that have not arrived yet.
    next.previousCounter = session.sendingCounter;
    next.sendingCounter = 0;
    next.needsSendingRatchet = false;
    next.pendingInitialMessage = false;
    next.localRatchetPublicKey = pair.publicKey;
    next.localRatchetPrivateKey = std::move(pair.privateKey);
    next.updatedAt = now;
    return next;
}

// The returned session has to replace the one passed in. Encrypting again from the old session
// would repeat the counter and, unless a ratchet step is due, the message key as well.
OutboundEncryption E2eRatchet::encryptForTarget(const StoredRatchetSession &session, const LocalE2eIdentity &identity,
                                                qint64 conversationId, QByteArrayView payload, RandomSource &random,
                                                const QDateTime &now)
{
    StoredRatchetSession state =
        session.needsSendingRatchet ? performOutboundRatchetStep(session, random, now) : session;
    // Both chains are derived together, so a session that lacks only one gets the other replaced
    // too.
    if (!state.sendingChainKey || !state.receivingChainKey) {
        DirectionalChains chains =
            E2eKeyDerivation::deriveDirectionalChains(state.rootKey, state.pendingInitialMessage);
        state.sendingChainKey = std::move(chains.sending);
        state.receivingChainKey = std::move(chains.receiving);
    }
    const quint32 counter = state.sendingCounter;
    const SecretBytes messageKey = E2eKeyDerivation::deriveMessageKey(*state.sendingChainKey, counter);
    CiphertextEnvelope envelope;
    envelope.plaintextLength = static_cast<quint32>(payload.size());
    envelope.counter = counter;
    envelope.nonce = random.bytes(AesGcm::nonceSize);
    envelope.ciphertextAndTag = AesGcm::encrypt(messageKey, envelope.nonce, payload,
                                                E2eAssociatedData::build(conversationId, counter, identity.deviceId));
    // The header is built before the counter and flags below change, so it describes the state
    // this message was encrypted under.
    QByteArray header = E2eSessionHeader::build(identity, state);

    state.sendingCounter = counter + 1;
    state.needsSendingRatchet = false;
    state.pendingInitialMessage = false;
    state.updatedAt = now;
    EncryptedPmTarget target{state.peerDeviceId, envelope.encode(), std::move(header)};
    return {std::move(target), std::move(state)};
}

RatchetDecryption E2eRatchet::decrypt(QByteArrayView envelope, qint64 conversationId,
                                      const StoredRatchetSession &session, const QString &senderDeviceId,
                                      bool ownMessage, const std::optional<QByteArray> &header,
                                      const SkippedKeyLookup &skippedKeys, const QDateTime &now)
{
    const CiphertextEnvelope parsed = CiphertextEnvelope::parse(envelope);
    if (session.isRatcheting())
        return _decryptWithDhRatchetSession(parsed, conversationId, session, senderDeviceId, ownMessage, header,
                                            skippedKeys, now);
    return _decryptWithLegacyRatchetSession(parsed, conversationId, session, senderDeviceId, ownMessage, skippedKeys,
                                            now);
}

// Opens a message of a ratcheting session. The steps change only the local copy, and
// result.session is set at the very end, so it stays unset for own messages and for late ones from
// an earlier chain. The local ratchet keys are dereferenced without a check here, which relies on
// isRatcheting having been tested in decrypt.
RatchetDecryption E2eRatchet::_decryptWithDhRatchetSession(const CiphertextEnvelope &envelope, qint64 conversationId,
                                                           const StoredRatchetSession &session,
                                                           const QString &senderDeviceId, bool ownMessage,
                                                           const std::optional<QByteArray> &header,
                                                           const SkippedKeyLookup &skippedKeys, const QDateTime &now)
{
    const std::optional<E2eSessionHeader> parsedHeader = parseHeader(header);
    RatchetDecryption result;
    StoredRatchetSession state = session;

    if (needsReceivingStep(session, ownMessage, parsedHeader)) {
        // A late message of a chain the peer has already left reads with the key kept when this
        // device moved past it, and changes nothing else.
        const SkippedKeyId earlier{*parsedHeader->ratchetPublicKey, envelope.counter};
        // This has to come before the step. The header of a late message also names a key other
        // than the current one, and without the lookup it would be treated as the start of a new
        // chain.
        if (std::optional<SecretBytes> saved = skippedKeys ? skippedKeys(earlier) : std::nullopt) {
            result.plaintext = open(*saved, envelope, conversationId, senderDeviceId);
            result.takenSkippedKey = earlier;
            return result;
        }
        const quint32 previous = parsedHeader->previousCounter;
        const quint32 current = state.receivingCounter;
        // The peer cannot have ended its old chain before a counter already read on it: with
        // current 5, a previous of 3 is refused. The check also keeps the subtractions below from
        // wrapping.
        if (previous < current)
            throw StateError(QStringLiteral("Invalid previous counter for device=%1 previous=%2 current=%3.")
                                 .arg(senderDeviceId)
                                 .arg(previous)
                                 .arg(current));
        if (previous - current > maxSkippedMessages)
            throw StateError(QStringLiteral("Skipped-message window exceeded before DH step for device=%1 gap=%2.")
                                 .arg(senderDeviceId)
                                 .arg(previous - current));
        // The rest of the old chain is saved before its key and name are replaced: current 5 and
        // previous 8 keep 5, 6 and 7. With no gap the chain is not touched, so a session that has
        // no receiving chain yet can still take its first step.
        if (previous > current)
            deriveSkippedKeys(requireChain(state.receivingChainKey, "receiving", senderDeviceId),
                              receivingChainName(state), current, previous, result.skippedKeysToSave);
        RatchetStep step =
            E2eKeyDerivation::deriveDhRatchetStep(*state.localRatchetPrivateKey, *state.localRatchetPublicKey,
                                                  *parsedHeader->ratchetPublicKey, state.rootKey);
        state.rootKey = std::move(step.rootKey);
        state.receivingChainKey = std::move(step.chainKey);
        state.receivingCounter = 0;
        // Makes the next encryptForTarget answer the peer's new key with a fresh pair of its own.
        state.needsSendingRatchet = true;
        state.pendingInitialMessage = false;
        state.remoteRatchetPublicKey = *parsedHeader->ratchetPublicKey;
        state.updatedAt = now;
    }

    const quint32 counter = envelope.counter;
    // After a step receivingCounter is 0, so a first message with counter 2 also saves keys 0 and
    // 1 of the new chain. The limit applies to each chain separately, so one message can add up to
    // 200 keys from the old chain and 200 from the new.
    const SecretBytes messageKey = ownMessage
        ? E2eKeyDerivation::deriveMessageKey(requireChain(state.sendingChainKey, "sending", senderDeviceId), counter)
        : receivedMessageKey(requireChain(state.receivingChainKey, "receiving", senderDeviceId),
                             receivingChainName(state), state.receivingCounter, counter, senderDeviceId, skippedKeys,
                             result);
    result.plaintext = open(messageKey, envelope, conversationId, senderDeviceId);
    if (!ownMessage)
        result.session = afterReceiving(std::move(state), counter, now);
    return result;
}

RatchetDecryption
E2eRatchet::_decryptWithLegacyRatchetSession(const CiphertextEnvelope &envelope, qint64 conversationId,
                                             const StoredRatchetSession &session, const QString &senderDeviceId,
                                             bool ownMessage, const SkippedKeyLookup &skippedKeys, const QDateTime &now)
{
    DirectionalChains derived =
        E2eKeyDerivation::deriveDirectionalChains(session.rootKey, session.pendingInitialMessage || ownMessage);
    // A stored chain key takes precedence; the derived one serves sessions that have none yet.
    const SecretBytes chainKey = ownMessage ? session.sendingChainKey.value_or(derived.sending)
                                            : session.receivingChainKey.value_or(derived.receiving);
    RatchetDecryption result;
    const quint32 counter = envelope.counter;
    const SecretBytes messageKey = ownMessage
        ? E2eKeyDerivation::deriveMessageKey(chainKey, counter)
        : receivedMessageKey(chainKey, receivingChainName(session), session.receivingCounter, counter,
                             senderDeviceId, skippedKeys, result);
    result.plaintext = open(messageKey, envelope, conversationId, senderDeviceId);
    if (!ownMessage) {
        StoredRatchetSession state = session;
        // The chain key has to be kept here. afterReceiving clears pendingInitialMessage, which is
        // an input to the derivation above, so the next message would otherwise derive its chains
        // with a different flag.
        state.receivingChainKey = chainKey;
        result.session = afterReceiving(std::move(state), counter, now);
    }
    return result;
}
