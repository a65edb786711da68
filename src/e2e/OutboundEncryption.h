#pragma once

#include "e2e/EncryptedPmTarget.h"
#include "e2e/StoredRatchetSession.h"

// One message encrypted for one device, and the advanced session to save before it is sent.
struct OutboundEncryption
{
    EncryptedPmTarget target;
    StoredRatchetSession session;
};
