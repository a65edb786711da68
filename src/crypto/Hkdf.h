#pragma once

#include "crypto/SecretBytes.h"

#include <QByteArrayView>

// HKDF with HMAC-SHA-256 (RFC 5869), extract then expand.
class Hkdf
{
public:
    static SecretBytes deriveSha256(const SecretBytes &inputKeyMaterial, QByteArrayView salt, QByteArrayView info,
                                    int length);
};
