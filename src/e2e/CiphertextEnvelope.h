#pragma once

#include <QByteArray>
#include <QByteArrayView>

// One encrypted message as it travels: plaintext length and counter (32-bit big-endian), the
// 12-byte nonce, then the ciphertext with its 16-byte tag.
struct CiphertextEnvelope
{
    static constexpr int headerSize = 20;

    quint32 plaintextLength = 0;
    quint32 counter = 0;
    QByteArray nonce;
    QByteArray ciphertextAndTag;

    QByteArray encode() const;
    // FormatException below 20 bytes, or with fewer than 16 bytes after the nonce.
    static CiphertextEnvelope parse(QByteArrayView bytes);

    friend bool operator==(const CiphertextEnvelope &, const CiphertextEnvelope &) = default;
};
