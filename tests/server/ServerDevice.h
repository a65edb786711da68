#pragma once

#include <QString>

namespace devserver {

// One device of an account, with the tokens it signs in with.
struct ServerDevice
{
    QString deviceId; // lower-case UUID text
    QString label;
    QString platform;
    QString sessionId;
    QString accessToken;
    qint64 accessExpiresAtMs = 0;
    QString refreshToken;
    qint64 lastSeenMs = 0;
    bool revoked = false;
};

} // namespace devserver
