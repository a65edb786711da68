#pragma once

#include "crypto/SecretBytes.h"
#include "e2e/SkippedKeyId.h"
#include "e2e/StoredRatchetSession.h"

#include <QMap>

#include <optional>

// What one authenticated message changes, to be written together in one step: the session
// (none when nothing changed), the keys of messages skipped over, and the saved skipped key the
// message used, to delete. A message that fails yields none of it.
struct RatchetDecryption
{
    SecretBytes plaintext;
    std::optional<StoredRatchetSession> session;
    QMap<SkippedKeyId, SecretBytes> skippedKeysToSave;
    std::optional<SkippedKeyId> takenSkippedKey;
};
