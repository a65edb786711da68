/*
 * Works out the shared starting state of a session on both sides: the opener from a peer's prekey
 * bundle, the receiver from the header of the opener's message. Each side computes the same X25519
 * values from opposite key halves, joins them in the same order, derives the root key and then the
 * two chain keys. The two session builders must therefore change together, since a difference in
 * order or inputs gives unrelated root keys. The functions keep no state and save nothing, and the
 * opener's builder relies on its caller having run the bundle check first.
 */
#include "e2e/E2eSessionAgreement.h"

#include "crypto/Ed25519.h"
#include "crypto/RandomSource.h"
#include "crypto/X25519.h"
#include "e2e/E2eKeyDerivation.h"

#include <QList>

#include <cstring>

namespace {

// The agreement values back to back, nothing before the first.
SecretBytes concatenate(const QList<SecretBytes> &parts)
{
    // Sizing first lets the secrets be written into one wiped buffer with no regrowth: three
    // 32-byte values give 96 bytes at offsets 0, 32 and 64, and a one-time prekey makes it 128.
    std::size_t total = 0;
    for (const SecretBytes &part : parts)
        total += part.size();
    SecretBytes out(total);
    std::size_t offset = 0;
    for (const SecretBytes &part : parts) {
        std::memcpy(out.data() + offset, part.data(), part.size());
        offset += part.size();
    }
    return out;
}

} // namespace

bool E2eSessionAgreement::verifyBundle(const FetchedPrekeyBundle &bundle)
{
    return Ed25519::verify(bundle.identityPublicKey, bundle.signedPrekeyPublic, bundle.signedPrekeySignature);
}

StoredRatchetSession E2eSessionAgreement::createInitiatorRatchetSession(const FetchedPrekeyBundle &bundle,
                                                                        const LocalE2eIdentity &identity,
                                                                        const QString &peerUin, RandomSource &random,
                                                                        const QDateTime &now)
{
    return createInitiatorRatchetSession(bundle, identity, peerUin, random.secret(X25519::keySize), now);
}

StoredRatchetSession E2eSessionAgreement::createInitiatorRatchetSession(const FetchedPrekeyBundle &bundle,
                                                                        const LocalE2eIdentity &identity,
                                                                        const QString &peerUin,
                                                                        const SecretBytes &ephemeralSecret,
                                                                        const QDateTime &now)
{
    // This one pair serves both the agreement and, further down, the session's first ratchet key,
    // so its private half may be moved out only after the last shared secret.
    X25519KeyPair ephemeral = X25519::keyPairFromPrivate(X25519::clamp(ephemeralSecret));
    // A one-time prekey takes part only when the bundle names it and gives its key: with one half
    // missing the two sides would disagree on the root key.
    const bool withOneTimePrekey = bundle.oneTimePrekeyId.has_value() && bundle.oneTimePrekeyPublic.has_value();

    // Identity with signed prekey, ephemeral with identity, ephemeral with signed prekey: the
    // receiver lists its values in this same order.
    QList<SecretBytes> parts{
        X25519::sharedSecret(identity.identityAgreementPrivateKey, identity.identityAgreementPublicKey,
                             bundle.signedPrekeyPublic),
        X25519::sharedSecret(ephemeral.privateKey, ephemeral.publicKey, bundle.identityAgreementPublicKey),
        X25519::sharedSecret(ephemeral.privateKey, ephemeral.publicKey, bundle.signedPrekeyPublic),
    };
    if (withOneTimePrekey)
        parts.append(X25519::sharedSecret(ephemeral.privateKey, ephemeral.publicKey, *bundle.oneTimePrekeyPublic));
    SecretBytes rootKey = E2eKeyDerivation::deriveRootKey(concatenate(parts));
    // True marks the opening side and the receiver passes false, so that what one side sends on is
    // what the other receives on.
    DirectionalChains chains = E2eKeyDerivation::deriveDirectionalChains(rootKey, true);

    StoredRatchetSession session;
    session.peerDeviceId = bundle.deviceId;
    session.peerUserUin = peerUin;
    session.peerIdentityKey = bundle.identityPublicKey;
    session.rootKey = std::move(rootKey);
    session.sendingChainKey = std::move(chains.sending);
    session.receivingChainKey = std::move(chains.receiving);
    session.pendingInitialMessage = true;
    session.initiatorEphemeralPublicKey = ephemeral.publicKey;
    session.peerSignedPrekeyId = bundle.signedPrekeyId;
    // Recorded only if its secret went into the root key, because the header passes this id on and
    // the receiver adds a fourth value on the strength of it.
    if (withOneTimePrekey)
        session.peerOneTimePrekeyId = bundle.oneTimePrekeyId;
    session.localRatchetPublicKey = ephemeral.publicKey;
    session.localRatchetPrivateKey = std::move(ephemeral.privateKey);
    // The peer's signed prekey stands in as its first ratchet key; the receiver starts with the
    // same pair as its local one.
    session.remoteRatchetPublicKey = bundle.signedPrekeyPublic;
    session.createdAt = now;
    session.updatedAt = now;
    return session;
}

StoredRatchetSession E2eSessionAgreement::buildInboundSessionFromHeader(
    const E2eSessionHeader &header, const LocalE2eIdentity &identity, const QString &senderDeviceId,
    const QString &senderUin, const std::optional<LocalOneTimePrekey> &namedPrekey, const QDateTime &now)
{
    // Throws before any optional below is dereferenced.
    header.requireKeyAgreement();
    const QByteArray &ephemeral = *header.ephemeralPublicKey;

    QList<SecretBytes> parts{
        X25519::sharedSecret(identity.signedPrekeyPrivate, identity.signedPrekeyPublic,
                             *header.identityAgreementPublicKey),
        X25519::sharedSecret(identity.identityAgreementPrivateKey, identity.identityAgreementPublicKey, ephemeral),
        X25519::sharedSecret(identity.signedPrekeyPrivate, identity.signedPrekeyPublic, ephemeral),
    };
    // With id 7 in the header and prekey 7 at hand, four values are joined. If the prekey is
    // absent or has another id, three are joined without an error, and the root key differs from
    // that of an opener who used four.
    if (header.oneTimePrekeyId && namedPrekey && namedPrekey->prekeyId == *header.oneTimePrekeyId)
        parts.append(X25519::sharedSecret(namedPrekey->privateKey, namedPrekey->publicKey, ephemeral));
    SecretBytes rootKey = E2eKeyDerivation::deriveRootKey(concatenate(parts));
    DirectionalChains chains = E2eKeyDerivation::deriveDirectionalChains(rootKey, false);

    StoredRatchetSession session;
    session.peerDeviceId = senderDeviceId;
    session.peerUserUin = senderUin;
    session.peerIdentityKey = *header.identityPublicKey;
    session.rootKey = std::move(rootKey);
    session.sendingChainKey = std::move(chains.sending);
    session.receivingChainKey = std::move(chains.receiving);
    // Set only on this side, which begins on its signed prekey pair, while the opener already has
    // a fresh ratchet key.
    session.needsSendingRatchet = true;
    session.localRatchetPublicKey = identity.signedPrekeyPublic;
    session.localRatchetPrivateKey = identity.signedPrekeyPrivate;
    // An opener's first header carries the same key in tags 1 and 7, so falling back to the
    // ephemeral key gives the same result.
    session.remoteRatchetPublicKey = header.ratchetPublicKey ? *header.ratchetPublicKey : ephemeral;
    session.createdAt = now;
    session.updatedAt = now;
    return session;
}
