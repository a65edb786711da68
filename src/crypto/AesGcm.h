#pragma once

#include "crypto/SecretBytes.h"

#include <QByteArray>
#include <QByteArrayView>

// AES-256-GCM with 12-byte nonces and 16-byte tags; the tag follows the ciphertext.
class AesGcm
{
public:
    static constexpr int keySize = 32;
    static constexpr int nonceSize = 12;
    static constexpr int tagSize = 16;

    static QByteArray encrypt(const SecretBytes &key, QByteArrayView nonce, QByteArrayView plaintext,
                              QByteArrayView associatedData);

    // Writes plaintext.size() + tagSize bytes at out, so a caller can seal into a larger buffer
    // without a second copy of a large plaintext. out may be plaintext.data() itself (in place).
    static void encryptInto(const SecretBytes &key, QByteArrayView nonce, QByteArrayView plaintext,
                            QByteArrayView associatedData, char *out);

    // The input is ciphertext followed by the tag. A tag that does not match throws
    // CryptoAuthenticationException and releases no plaintext.
    static QByteArray decrypt(const SecretBytes &key, QByteArrayView nonce, QByteArrayView ciphertextAndTag,
                              QByteArrayView associatedData);

    // Writes the plaintext (ciphertextAndTag.size() - tagSize bytes) at out, which may be the
    // ciphertext's own first byte (in place). A tag that does not match wipes what was written
    // and throws CryptoAuthenticationException.
    static void decryptInto(const SecretBytes &key, QByteArrayView nonce, QByteArrayView ciphertextAndTag,
                            QByteArrayView associatedData, char *out);
};
