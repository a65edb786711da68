#pragma once

#include "crypto/SecretBytes.h"

#include <QByteArray>

// An X25519 key pair as stored: the 32-byte public key and the clamped 32-byte private scalar.
struct X25519KeyPair
{
    QByteArray publicKey;
    SecretBytes privateKey;

    friend bool operator==(const X25519KeyPair &, const X25519KeyPair &) = default;
};
