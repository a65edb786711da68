#pragma once

#include "crypto/SecretBytes.h"

#include <QByteArray>
#include <QByteArrayView>

// HMAC with SHA-256 (RFC 2104); the 32-byte tag.
class HmacSha256
{
public:
    static constexpr int tagSize = 32;

    static QByteArray mac(const SecretBytes &key, QByteArrayView message);
};
