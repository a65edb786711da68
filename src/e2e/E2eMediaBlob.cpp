#include "e2e/E2eMediaBlob.h"

#include "crypto/AesGcm.h"
#include "crypto/LargeBuffer.h"
#include "crypto/RandomSource.h"
#include "platform/FormatException.h"

#include <cstring>

EncryptedMediaBlob E2eMediaBlob::encrypt(QByteArrayView plain, RandomSource &random)
{
    SecretBytes key = random.secret(AesGcm::keySize);
    const QByteArray nonce = random.bytes(AesGcm::nonceSize);
    // One allocation for the whole blob: media run to tens of megabytes.
    QByteArray blob = LargeBuffer::allocate(overhead + plain.size());
    blob[0] = version;
    std::memcpy(blob.data() + 1, nonce.constData(), AesGcm::nonceSize);
    AesGcm::encryptInto(key, nonce, plain, associatedData, blob.data() + 1 + AesGcm::nonceSize);
    return {std::move(blob), std::move(key)};
}

QByteArray E2eMediaBlob::decrypt(QByteArrayView blob, const SecretBytes &key)
{
    if (blob.size() < overhead)
        throw FormatException(QStringLiteral("Encrypted media blob is truncated."));
    if (blob.at(0) != version)
        throw FormatException(QStringLiteral("Unsupported encrypted media version."));
    return AesGcm::decrypt(key, blob.sliced(1, AesGcm::nonceSize), blob.sliced(1 + AesGcm::nonceSize), associatedData);
}
