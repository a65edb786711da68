/*
 * Builds the key material a device publishes and keeps for encrypted sessions: a signing identity,
 * an X25519 agreement pair, a signed prekey and a batch of one-time prekeys. generateIdentity
 * makes the first three itself and hands the batch to generateOneTimePrekeys, which takes a
 * starting id and returns the id the following batch must start from. Nothing is stored here, so
 * the caller owns the private keys in the returned values and has to save them.
 */
#include "e2e/E2eIdentityGenerator.h"

#include "crypto/Ed25519.h"
#include "crypto/RandomSource.h"
#include "crypto/X25519.h"

GeneratedIdentityBundle E2eIdentityGenerator::generateIdentity(const QString &deviceId, RandomSource &random,
                                                               const QDateTime &now)
{
    const SecretBytes identitySeed = random.secret(Ed25519::seedSize);
    X25519KeyPair agreement = X25519::generateKeyPair(random);
    X25519KeyPair signedPrekey = X25519::generateKeyPair(random);
    // The signature covers the prekey's public bytes as they are and is made with the same seed
    // that identityPublicKey comes from, so it checks against that key.
    QByteArray signature = Ed25519::sign(identitySeed, signedPrekey.publicKey);
    GeneratedOneTimePrekeys batch = generateOneTimePrekeys(1, random, now);

    LocalE2eIdentity identity;
    identity.deviceId = deviceId;
    identity.identityPublicKey = Ed25519::publicKey(identitySeed);
    identity.identityPrivateKey = identitySeed;
    identity.identityAgreementPublicKey = agreement.publicKey;
    identity.identityAgreementPrivateKey = std::move(agreement.privateKey);
    identity.signedPrekeyPublic = signedPrekey.publicKey;
    identity.signedPrekeyPrivate = std::move(signedPrekey.privateKey);
    identity.signedPrekeySignature = std::move(signature);
    identity.signedPrekeyId = signedPrekeyId;
    // The batch starting at id 1 holds ids 1 to 100, so this is 101.
    identity.nextOneTimePrekeyId = batch.nextPrekeyId;
    identity.updatedAt = now;
    return {std::move(identity), std::move(batch.prekeys)};
}

GeneratedOneTimePrekeys E2eIdentityGenerator::generateOneTimePrekeys(quint32 firstId, RandomSource &random,
                                                                     const QDateTime &now)
{
    GeneratedOneTimePrekeys batch;
    batch.prekeys.reserve(oneTimePrekeyBatchSize);
    for (int i = 0; i < oneTimePrekeyBatchSize; ++i) {
        X25519KeyPair pair = X25519::generateKeyPair(random);
        LocalOneTimePrekey prekey;
        prekey.prekeyId = firstId + static_cast<quint32>(i);
        prekey.publicKey = pair.publicKey;
        prekey.privateKey = std::move(pair.privateKey);
        prekey.createdAt = now;
        batch.prekeys.append(std::move(prekey));
    }
    batch.nextPrekeyId = firstId + oneTimePrekeyBatchSize;
    return batch;
}
