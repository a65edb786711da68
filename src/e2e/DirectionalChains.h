#pragma once

#include "crypto/SecretBytes.h"

// The two chain keys that a new session starts with, seen from the device that derives them.
struct DirectionalChains
{
    SecretBytes sending;
    SecretBytes receiving;
};
