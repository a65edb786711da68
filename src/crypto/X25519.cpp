#include "crypto/X25519.h"

#include "crypto/CryptoException.h"
#include "crypto/OpenSslHandles.h"
#include "crypto/RandomSource.h"

#include <openssl/core_names.h>
#include <openssl/params.h>

using namespace OpenSslHandles;

namespace {

Pkey privateKeyHandle(const SecretBytes &privateKey)
{
    if (privateKey.size() != X25519::keySize)
        throw CryptoException(QStringLiteral("An X25519 private key must be 32 bytes."));
    Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateKey.data(), privateKey.size()));
    if (!key)
        throw CryptoException(QStringLiteral("X25519 private key was rejected."));
    return key;
}

Pkey keyPairHandle(const SecretBytes &privateKey, QByteArrayView publicKey)
{
    if (privateKey.size() != X25519::keySize || publicKey.size() != X25519::keySize)
        throw CryptoException(QStringLiteral("X25519 keys are 32 bytes."));
    const PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "X25519", nullptr));
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, const_cast<unsigned char *>(privateKey.data()),
                                          privateKey.size()),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<char *>(publicKey.data()),
                                          static_cast<size_t>(publicKey.size())),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY *key = nullptr;
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1
        || EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_KEYPAIR, params) != 1)
        throw CryptoException(QStringLiteral("X25519 private key was rejected."));
    return Pkey(key);
}

SecretBytes derive(const Pkey &own, QByteArrayView peerPublicKey)
{
    if (peerPublicKey.size() != X25519::keySize)
        throw CryptoException(QStringLiteral("An X25519 public key must be 32 bytes."));
    const Pkey peer(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_X25519, nullptr, reinterpret_cast<const unsigned char *>(peerPublicKey.data()), X25519::keySize));
    const PkeyCtx ctx(EVP_PKEY_CTX_new(own.get(), nullptr));
    SecretBytes secret(X25519::keySize);
    size_t length = X25519::keySize;
    // The library refuses an all-zero result, i.e. a peer key of small order.
    if (!peer || !ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1
        || EVP_PKEY_derive(ctx.get(), secret.data(), &length) != 1 || length != X25519::keySize)
        throw CryptoException(QStringLiteral("X25519 key agreement failed."));
    return secret;
}

} // namespace

X25519KeyPair X25519::generateKeyPair(RandomSource &random)
{
    return keyPairFromPrivate(clamp(random.secret(keySize)));
}

X25519KeyPair X25519::keyPairFromPrivate(const SecretBytes &privateKey)
{
    return X25519KeyPair{publicKey(privateKey), privateKey};
}

SecretBytes X25519::clamp(const SecretBytes &scalar)
{
    if (scalar.size() != keySize)
        throw CryptoException(QStringLiteral("An X25519 private key must be 32 bytes."));
    SecretBytes clamped(scalar);
    clamped.data()[0] &= 248;
    clamped.data()[31] &= 127;
    clamped.data()[31] |= 64;
    return clamped;
}

QByteArray X25519::publicKey(const SecretBytes &privateKey)
{
    const Pkey key = privateKeyHandle(privateKey);
    QByteArray out(keySize, Qt::Uninitialized);
    size_t length = keySize;
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char *>(out.data()), &length) != 1
        || length != keySize)
        throw CryptoException(QStringLiteral("X25519 public key derivation failed."));
    return out;
}

SecretBytes X25519::sharedSecret(const SecretBytes &privateKey, QByteArrayView peerPublicKey)
{
    return derive(privateKeyHandle(privateKey), peerPublicKey);
}

SecretBytes X25519::sharedSecret(const SecretBytes &privateKey, QByteArrayView ownPublicKey,
                                 QByteArrayView peerPublicKey)
{
    return derive(keyPairHandle(privateKey, ownPublicKey), peerPublicKey);
}
