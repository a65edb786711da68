#pragma once

#include "models/StoredRatchetSession.h"
#include "services/EncryptedPmTarget.h"

// One message encrypted for one device, and the advanced session to save before it is sent.
struct OutboundEncryption
{
    EncryptedPmTarget target;
    StoredRatchetSession session;
};
