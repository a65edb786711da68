#pragma once

#include "crypto/CryptoException.h"

// Authenticated decryption found a tag that does not match: a wrong key, or data that was
// altered or forged. Nothing of the plaintext is released.
class CryptoAuthenticationException : public CryptoException
{
public:
    CryptoAuthenticationException() : CryptoException(QStringLiteral("Message authentication failed.")) {}
};
