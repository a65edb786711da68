/*
 * Derives public keys, signs and verifies with Ed25519 through OpenSSL. Private keys are handled
 * as 32-byte seeds, which seedHandle checks and turns into a temporary key handle for each call.
 * Deriving and signing throw CryptoException on failure, whereas verify answers false for
 * everything it cannot confirm.
 */
#include "crypto/Ed25519.h"

#include "crypto/CryptoException.h"
#include "crypto/OpenSslBytes.h"
#include "crypto/OpenSslHandles.h"

using namespace OpenSslHandles;

namespace {

Pkey seedHandle(const SecretBytes &seed)
{
    if (seed.size() != Ed25519::seedSize)
        throw CryptoException(QStringLiteral("An Ed25519 private key seed must be 32 bytes."));
    Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
    if (!key)
        throw CryptoException(QStringLiteral("Ed25519 private key was rejected."));
    return key;
}

} // namespace

QByteArray Ed25519::publicKey(const SecretBytes &seed)
{
    const Pkey key = seedHandle(seed);
    QByteArray out(publicKeySize, Qt::Uninitialized);
    // Passed in as the buffer's capacity and overwritten with the length produced, hence the
    // comparison afterwards.
    size_t length = publicKeySize;
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char *>(out.data()), &length) != 1
        || length != publicKeySize)
        throw CryptoException(QStringLiteral("Ed25519 public key derivation failed."));
    return out;
}

QByteArray Ed25519::sign(const SecretBytes &seed, QByteArrayView message)
{
    const Pkey key = seedHandle(seed);
    const MdCtx ctx(EVP_MD_CTX_new());
    QByteArray signature(signatureSize, Qt::Uninitialized);
    size_t length = signatureSize;
    // No digest is named because Ed25519 does its own hashing. It also needs the whole message in
    // one call, so there is no piecewise update.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length, OpenSslBytes::of(message),
                          static_cast<size_t>(message.size()))
            != 1
        || length != signatureSize)
        throw CryptoException(QStringLiteral("Ed25519 signing failed."));
    return signature;
}

bool Ed25519::verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature)
{
    // Checked first because the calls below are given the fixed sizes, not the views' own.
    if (publicKey.size() != publicKeySize || signature.size() != signatureSize)
        return false;
    const Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, OpenSslBytes::of(publicKey), publicKeySize));
    const MdCtx ctx(EVP_MD_CTX_new());
    // A public key that OpenSSL rejects, or a failed set-up, counts as not verified.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Compared with 1 exactly, since OpenSSL can report errors as negative values, which would
    // otherwise convert to true.
    return EVP_DigestVerify(ctx.get(), OpenSslBytes::of(signature), signatureSize, OpenSslBytes::of(message),
                            static_cast<size_t>(message.size()))
        == 1;
}
