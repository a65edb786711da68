/*
 * Turns shared secrets into the root key, the two directional chain keys, the message keys and the
 * ratchet steps of a session. The single keys go through deriveStaticKey with their own label; the
 * ratchet step asks HKDF for 64 bytes and splits them.
 */
#include "e2e/E2eKeyDerivation.h"

#include "crypto/Hkdf.h"
#include "crypto/X25519.h"

#include <cstring>

SecretBytes E2eKeyDerivation::deriveStaticKey(QByteArrayView info, const SecretBytes &secret)
{
    return Hkdf::deriveSha256(secret, {}, info, 32);
}

SecretBytes E2eKeyDerivation::deriveRootKey(const SecretBytes &agreement)
{
    return deriveStaticKey(x3dhInfo, agreement);
}

DirectionalChains E2eKeyDerivation::deriveDirectionalChains(const SecretBytes &rootKey, bool initiator)
{
    SecretBytes initiatorToResponder = deriveStaticKey(initiatorToResponderInfo, rootKey);
    SecretBytes responderToInitiator = deriveStaticKey(responderToInitiatorInfo, rootKey);
    // Both ends derive the same two chains and hold them in mirrored order: the initiator gets
    // initiator-to-responder first, the responder gets it second.
    if (initiator)
        return {std::move(initiatorToResponder), std::move(responderToInitiator)};
    return {std::move(responderToInitiator), std::move(initiatorToResponder)};
}

SecretBytes E2eKeyDerivation::deriveMessageKey(const SecretBytes &chainKey, quint32 counter)
{
    // The counter is appended as decimal text after a colon, so counter 7 ends the info with ":7".
    const QByteArray info = messageKeyLabel.toByteArray() + ':' + QByteArray::number(counter);
    return deriveStaticKey(info, chainKey);
}

RatchetStep E2eKeyDerivation::deriveDhRatchetStep(const SecretBytes &localPrivateKey, QByteArrayView localPublicKey,
                                                  QByteArrayView remotePublicKey, const SecretBytes &rootKey)
{
    const SecretBytes shared = X25519::sharedSecret(localPrivateKey, localPublicKey, remotePublicKey);
    // The root key is secret; it rides in the info only inside a wiped buffer.
    SecretBytes info(static_cast<std::size_t>(dhRatchetInfo.size()) + rootKey.size());
    std::memcpy(info.data(), dhRatchetInfo.data(), static_cast<std::size_t>(dhRatchetInfo.size()));
    // memcpy must not be given a null pointer, even for zero bytes.
    if (!rootKey.isEmpty())
        std::memcpy(info.data() + dhRatchetInfo.size(), rootKey.data(), rootKey.size());
    const SecretBytes output = Hkdf::deriveSha256(shared, {}, info.view(), 64);
    // Bytes 0 to 31 and 32 to 63, in this order; both devices must split alike.
    return {SecretBytes(output.view().first(32)), SecretBytes(output.view().sliced(32))};
}
