#pragma once

#include "crypto/SecretBytes.h"

#include <QByteArray>

#include <cstddef>

// Where keys and nonces come from. Production code takes the secure source; tests hand in a
// deterministic one to pin the bytes that travel.
class RandomSource
{
public:
    virtual ~RandomSource() = default;

    virtual void fill(unsigned char *out, std::size_t size) = 0;

    SecretBytes secret(std::size_t size)
    {
        SecretBytes bytes(size);
        fill(bytes.data(), size);
        return bytes;
    }

    QByteArray bytes(std::size_t size)
    {
        QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
        fill(reinterpret_cast<unsigned char *>(out.data()), size);
        return out;
    }
};
