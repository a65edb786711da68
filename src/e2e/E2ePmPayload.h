#pragma once

#include "crypto/SecretBytes.h"
#include "e2e/DecryptedPmPayload.h"

#include <QByteArrayView>

#include <optional>

// The plaintext of every copy of a private message: tagged fields in tag order, each written only
// when it carries something (the content type always).
class E2ePmPayload
{
public:
    static SecretBytes encode(const DecryptedPmPayload &payload);

    // fallbackReplyTo stands in when the payload names no message replied to.
    static DecryptedPmPayload decode(QByteArrayView plaintext, std::optional<qint64> fallbackReplyTo);
};
