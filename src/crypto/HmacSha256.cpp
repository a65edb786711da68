#include "crypto/HmacSha256.h"

#include "crypto/CryptoException.h"
#include "crypto/OpenSslHandles.h"

#include <openssl/core_names.h>
#include <openssl/params.h>

using namespace OpenSslHandles;

namespace {

EVP_MAC *hmac()
{
    static EVP_MAC *const fetched = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (!fetched)
        throw CryptoException(QStringLiteral("HMAC is not available."));
    return fetched;
}

} // namespace

QByteArray HmacSha256::mac(const SecretBytes &key, QByteArrayView message)
{
    const MacCtx ctx(EVP_MAC_CTX_new(hmac()));
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    unsigned char empty = 0;
    QByteArray out(tagSize, Qt::Uninitialized);
    size_t length = 0;
    if (!ctx || EVP_MAC_init(ctx.get(), key.isEmpty() ? &empty : key.data(), key.size(), params) != 1
        || EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char *>(message.data()),
                          static_cast<size_t>(message.size()))
            != 1
        || EVP_MAC_final(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &length, tagSize) != 1
        || length != tagSize)
        throw CryptoException(QStringLiteral("HMAC-SHA-256 failed."));
    return out;
}
