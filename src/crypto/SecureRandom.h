#pragma once

#include "crypto/RandomSource.h"

// The operating system seeded generator of the crypto library (private stream).
class SecureRandom : public RandomSource
{
public:
    void fill(unsigned char *out, std::size_t size) override;

    // One shared instance; it holds no state of its own.
    static SecureRandom &instance();
};
