#pragma once

#include "crypto/SecretBytes.h"

// The outcome of one Diffie-Hellman ratchet step: the next root key and a fresh chain key.
struct RatchetStep
{
    SecretBytes rootKey;
    SecretBytes chainKey;
};
