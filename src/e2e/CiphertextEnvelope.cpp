#include "e2e/CiphertextEnvelope.h"

#include "crypto/AesGcm.h"
#include "platform/FormatException.h"

#include <QtEndian>

QByteArray CiphertextEnvelope::encode() const
{
    QByteArray out(8, Qt::Uninitialized);
    qToBigEndian(plaintextLength, out.data());
    qToBigEndian(counter, out.data() + 4);
    out.reserve(headerSize + ciphertextAndTag.size());
    out.append(nonce).append(ciphertextAndTag);
    return out;
}

CiphertextEnvelope CiphertextEnvelope::parse(QByteArrayView bytes)
{
    if (bytes.size() < headerSize)
        throw FormatException(QStringLiteral("Ciphertext envelope is truncated."));
    if (bytes.size() < headerSize + AesGcm::tagSize)
        throw FormatException(QStringLiteral("Ciphertext payload is truncated."));
    CiphertextEnvelope envelope;
    envelope.plaintextLength = qFromBigEndian<quint32>(bytes.data());
    envelope.counter = qFromBigEndian<quint32>(bytes.data() + 4);
    envelope.nonce = bytes.sliced(8, AesGcm::nonceSize).toByteArray();
    envelope.ciphertextAndTag = bytes.sliced(headerSize).toByteArray();
    return envelope;
}
