#pragma once

#include "crypto/SecretBytes.h"

#include <QByteArray>
#include <QByteArrayView>

// Ed25519 signatures (RFC 8032); a private key is its 32-byte seed.
class Ed25519
{
public:
    static constexpr int seedSize = 32;
    static constexpr int publicKeySize = 32;
    static constexpr int signatureSize = 64;

    static QByteArray publicKey(const SecretBytes &seed);
    static QByteArray sign(const SecretBytes &seed, QByteArrayView message);

    // False for a bad signature and for a key or signature of the wrong size: a peer's bad key
    // material is a failed check, not a program error.
    static bool verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);
};
