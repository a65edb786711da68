#pragma once

#include "crypto/SecretBytes.h"

// The saved key of a message that was skipped over and has not arrived yet.
struct StoredSkippedMessageKey
{
    SecretBytes messageKey;

    friend bool operator==(const StoredSkippedMessageKey &, const StoredSkippedMessageKey &) = default;
};
