/*
 * Seals and opens data with AES-256-GCM through OpenSSL. Both directions share one path:
 * startContext checks the sizes, loads key and nonce and feeds the associated data, then update
 * runs the payload through in pieces. Encryption finishes by appending the tag; decryption
 * finishes by checking it and wipes its output on a mismatch. The allocating encrypt and decrypt
 * only size a buffer around the Into versions.
 */
#include "crypto/AesGcm.h"

#include "crypto/CryptoAuthenticationException.h"
#include "crypto/CryptoException.h"
#include "crypto/LargeBuffer.h"
#include "crypto/OpenSslBytes.h"
#include "crypto/OpenSslHandles.h"

#include <openssl/crypto.h>

#include <climits>
#include <cstring>

using namespace OpenSslHandles;

namespace {

// Fetched once: an implicit fetch on every message costs more than the encryption of a short one.
const EVP_CIPHER *cipher()
{
    // Initialisation of a function-local static is thread-safe. A failed fetch stays null for the
    // life of the process, so later calls throw as well. The handle is shared and not freed.
    static EVP_CIPHER *const fetched = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    if (!fetched)
        throw CryptoException(QStringLiteral("AES-256-GCM is not available."));
    return fetched;
}

void checkSizes(const SecretBytes &key, QByteArrayView nonce)
{
    // OpenSSL receives bare pointers for key and nonce and reads fixed lengths from them, so a
    // short buffer would be read past its end.
    if (key.size() != AesGcm::keySize)
        throw CryptoException(QStringLiteral("An AES-256-GCM key must be 32 bytes."));
    if (nonce.size() != AesGcm::nonceSize)
        throw CryptoException(QStringLiteral("An AES-GCM nonce must be 12 bytes."));
}

CipherCtx startContext(const SecretBytes &key, QByteArrayView nonce, bool encrypting, QByteArrayView associatedData)
{
    checkSizes(key, nonce);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int ignored = 0;
    if (!ctx || EVP_CipherInit_ex2(ctx.get(), cipher(), key.data(), OpenSslBytes::of(nonce), encrypting ? 1 : 0, nullptr) != 1)
        throw CryptoException(QStringLiteral("AES-GCM set-up failed."));
    // A null output pointer marks the bytes as authenticated but not encrypted. GCM needs them
    // before any payload, which is why this happens during set-up.
    if (!associatedData.isEmpty()
        && EVP_CipherUpdate(ctx.get(), nullptr, &ignored, OpenSslBytes::of(associatedData),
                            static_cast<int>(associatedData.size()))
            != 1)
        throw CryptoException(QStringLiteral("AES-GCM associated data was refused."));
    return ctx;
}

// Runs the whole input through the context in pieces small enough for the library's int lengths.
void update(EVP_CIPHER_CTX *ctx, QByteArrayView input, unsigned char *out)
{
    qsizetype offset = 0;
    while (offset < input.size()) {
        // A 3,000,000,000-byte input goes through as 2,147,483,615 bytes and then 852,516,385.
        // Empty input skips the loop.
        const int chunk = static_cast<int>(qMin<qsizetype>(input.size() - offset, INT_MAX - 32));
        int written = 0;
        // GCM output is as long as its input, so one offset serves both buffers and any other
        // written length is an error.
        if (EVP_CipherUpdate(ctx, out + offset, &written, OpenSslBytes::of(input) + offset, chunk) != 1 || written != chunk)
            throw CryptoException(QStringLiteral("AES-GCM failed."));
        offset += chunk;
    }
}

} // namespace

QByteArray AesGcm::encrypt(const SecretBytes &key, QByteArrayView nonce, QByteArrayView plaintext,
                           QByteArrayView associatedData)
{
    QByteArray out = LargeBuffer::allocate(plaintext.size() + tagSize);
    encryptInto(key, nonce, plaintext, associatedData, out.data());
    return out;
}

void AesGcm::encryptInto(const SecretBytes &key, QByteArrayView nonce, QByteArrayView plaintext,
                         QByteArrayView associatedData, char *out)
{
    const CipherCtx ctx = startContext(key, nonce, true, associatedData);
    auto *target = reinterpret_cast<unsigned char *>(out);
    update(ctx.get(), plaintext, target);
    int tail = 0;
    // The tag exists only after the final step, so the order of these calls matters. It lands
    // right behind the ciphertext, and out needs tagSize bytes of room there even when encrypting
    // in place.
    if (EVP_EncryptFinal_ex(ctx.get(), target + plaintext.size(), &tail) != 1 || tail != 0
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tagSize, target + plaintext.size()) != 1)
        throw CryptoException(QStringLiteral("AES-GCM failed."));
}

QByteArray AesGcm::decrypt(const SecretBytes &key, QByteArrayView nonce, QByteArrayView ciphertextAndTag,
                           QByteArrayView associatedData)
{
    if (ciphertextAndTag.size() < tagSize)
        throw CryptoAuthenticationException();
    QByteArray plaintext = LargeBuffer::allocate(ciphertextAndTag.size() - tagSize);
    decryptInto(key, nonce, ciphertextAndTag, associatedData, plaintext.data());
    return plaintext;
}

void AesGcm::decryptInto(const SecretBytes &key, QByteArrayView nonce, QByteArrayView ciphertextAndTag,
                         QByteArrayView associatedData, char *out)
{
    if (ciphertextAndTag.size() < tagSize)
        throw CryptoAuthenticationException();
    // 100 input bytes split into 84 of ciphertext and 16 of tag; the size check above keeps this
    // length from going negative.
    const QByteArrayView ciphertext = ciphertextAndTag.first(ciphertextAndTag.size() - tagSize);
    // Taken aside first, so that no output placed over the input can change it before the check.
    unsigned char tag[tagSize];
    std::memcpy(tag, ciphertextAndTag.last(tagSize).data(), tagSize);
    const CipherCtx ctx = startContext(key, nonce, false, associatedData);
    // Clears the full plaintext length even if only some pieces were written. When decrypting in
    // place this destroys the ciphertext too.
    const auto wipeOutput = [&] { OPENSSL_cleanse(out, static_cast<size_t>(ciphertext.size())); };
    try {
        update(ctx.get(), ciphertext, reinterpret_cast<unsigned char *>(out));
    } catch (...) {
        wipeOutput();
        throw;
    }
    unsigned char finalBlock[16];
    int tail = 0;
    // The expected tag must be set before the final step, which does the comparison. Until that
    // succeeds, the bytes at out are unverified.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tagSize, tag) != 1
        || EVP_DecryptFinal_ex(ctx.get(), finalBlock, &tail) != 1) {
        wipeOutput();
        throw CryptoAuthenticationException();
    }
}
