/*
 * Seals media into a self-contained blob and opens it again, working inside a single buffer. The
 * caller, or encrypt for small input, fills a frame from plainOffset on; seal then writes the
 * version and nonce before the plaintext and the ciphertext and tag over it. The key is returned
 * beside the blob and is not part of it. decrypt checks size and version before it reads any
 * offset, then strips both ends.
 */
#include "e2e/E2eMediaBlob.h"

#include "crypto/AesGcm.h"
#include "crypto/LargeBuffer.h"
#include "crypto/RandomSource.h"
#include "platform/FormatException.h"

#include <cstring>

// Ties the literal sizes in the header to the cipher's: 1 + 12 = 13 and 13 + 16 = 29.
static_assert(E2eMediaBlob::plainOffset == 1 + AesGcm::nonceSize);
static_assert(E2eMediaBlob::overhead == E2eMediaBlob::plainOffset + AesGcm::tagSize);

QByteArray E2eMediaBlob::frame(qsizetype plainSize)
{
    return LargeBuffer::allocate(overhead + plainSize);
}

EncryptedMediaBlob E2eMediaBlob::seal(QByteArray frame, RandomSource &random)
{
    if (frame.size() < overhead)
        throw FormatException(QStringLiteral("A media frame is smaller than its framing."));
    SecretBytes key = random.secret(AesGcm::keySize);
    char *const start = frame.data();
    start[0] = version;
    random.fill(reinterpret_cast<unsigned char *>(start + 1), AesGcm::nonceSize);
    const QByteArrayView nonce(start + 1, AesGcm::nonceSize);
    // A 129-byte frame holds 129 - 29 = 100 bytes of plaintext; the last 16 bytes are room for the
    // tag.
    const QByteArrayView plain(start + plainOffset, frame.size() - overhead);
    AesGcm::encryptInto(key, nonce, plain, associatedData, start + plainOffset);
    return {std::move(frame), std::move(key)};
}

EncryptedMediaBlob E2eMediaBlob::encrypt(QByteArrayView plain, RandomSource &random)
{
    QByteArray filled = frame(plain.size());
    // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
    if (!plain.isEmpty())
        std::memcpy(filled.data() + plainOffset, plain.data(), static_cast<size_t>(plain.size()));
    return seal(std::move(filled), random);
}

QByteArray E2eMediaBlob::decrypt(QByteArray blob, const SecretBytes &key)
{
    if (blob.size() < overhead)
        throw FormatException(QStringLiteral("Encrypted media blob is truncated."));
    if (blob.at(0) != version)
        throw FormatException(QStringLiteral("Unsupported encrypted media version."));
    char *const start = blob.data();
    const QByteArrayView nonce(start + 1, AesGcm::nonceSize);
    const QByteArrayView sealed(start + plainOffset, blob.size() - plainOffset);
    AesGcm::decryptInto(key, nonce, sealed, associatedData, start + plainOffset);
    // Both ends go without a copy: Qt moves the start of an unshared array forward.
    blob.truncate(blob.size() - AesGcm::tagSize);
    blob.remove(0, plainOffset);
    return blob;
}
