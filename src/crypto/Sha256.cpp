#include "crypto/Sha256.h"

#include "crypto/CryptoException.h"

#include <openssl/evp.h>

QByteArray Sha256::hash(QByteArrayView data)
{
    QByteArray out(digestSize, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(data.data(), static_cast<size_t>(data.size()), reinterpret_cast<unsigned char *>(out.data()),
                   &length, EVP_sha256(), nullptr)
            != 1
        || length != digestSize)
        throw CryptoException(QStringLiteral("SHA-256 failed."));
    return out;
}
