#pragma once

#include "crypto/SecretBytes.h"
#include "crypto/X25519KeyPair.h"

#include <QByteArray>
#include <QByteArrayView>

class RandomSource;

// Elliptic-curve Diffie-Hellman over Curve25519 (RFC 7748).
class X25519
{
public:
    static constexpr int keySize = 32;

    // 32 random bytes, clamped, are the private scalar.
    static X25519KeyPair generateKeyPair(RandomSource &random);
    static X25519KeyPair keyPairFromPrivate(const SecretBytes &privateKey);
    static SecretBytes clamp(const SecretBytes &scalar);
    static QByteArray publicKey(const SecretBytes &privateKey);

    // Fails for a key of the wrong size and for a public key of small order (all-zero result).
    static SecretBytes sharedSecret(const SecretBytes &privateKey, QByteArrayView peerPublicKey);
    // The same with the own public key at hand, which spares the library from recomputing it
    // (almost half the cost). Only the private scalar enters the result.
    static SecretBytes sharedSecret(const SecretBytes &privateKey, QByteArrayView ownPublicKey,
                                    QByteArrayView peerPublicKey);
};
