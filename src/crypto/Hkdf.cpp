#include "crypto/Hkdf.h"

#include "crypto/CryptoException.h"
#include "crypto/OpenSslBytes.h"
#include "crypto/OpenSslHandles.h"

#include <openssl/core_names.h>
#include <openssl/params.h>

using namespace OpenSslHandles;

namespace {

EVP_KDF *kdf()
{
    static EVP_KDF *const fetched = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (!fetched)
        throw CryptoException(QStringLiteral("HKDF is not available."));
    return fetched;
}

} // namespace

SecretBytes Hkdf::deriveSha256(const SecretBytes &inputKeyMaterial, QByteArrayView salt, QByteArrayView info,
                               int length)
{
    if (length <= 0 || length > 255 * 32)
        throw CryptoException(QStringLiteral("HKDF-SHA-256 output length is out of range."));
    const KdfCtx ctx(EVP_KDF_CTX_new(kdf()));
    char digest[] = "SHA256";
    unsigned char empty = 0;
    OSSL_PARAM params[5];
    int n = 0;
    params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    params[n++] = OSSL_PARAM_construct_octet_string(
        OSSL_KDF_PARAM_KEY, inputKeyMaterial.isEmpty() ? &empty : const_cast<unsigned char *>(inputKeyMaterial.data()),
        inputKeyMaterial.size());
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.isEmpty() ? &empty : OpenSslBytes::forParam(salt),
                                                    static_cast<size_t>(salt.size()));
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.isEmpty() ? &empty : OpenSslBytes::forParam(info),
                                                    static_cast<size_t>(info.size()));
    params[n] = OSSL_PARAM_construct_end();
    SecretBytes out(static_cast<std::size_t>(length));
    if (!ctx || EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1)
        throw CryptoException(QStringLiteral("HKDF-SHA-256 failed."));
    return out;
}
