#pragma once

#include "platform/TalvoError.h"

// A cryptographic primitive refused its input (a bad key size, a degenerate public key) or the
// crypto library failed.
class CryptoException : public TalvoError
{
public:
    using TalvoError::TalvoError;
};
