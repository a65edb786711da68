#include "crypto/SecureRandom.h"

#include "crypto/CryptoException.h"

#include <openssl/rand.h>

#include <climits>

void SecureRandom::fill(unsigned char *out, std::size_t size)
{
    while (size > 0) {
        const int chunk = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
        if (RAND_priv_bytes(out, chunk) != 1)
            throw CryptoException(QStringLiteral("Secure random source failed."));
        out += chunk;
        size -= static_cast<std::size_t>(chunk);
    }
}

SecureRandom &SecureRandom::instance()
{
    static SecureRandom source;
    return source;
}
