#pragma once

#include "protocol/TlvMap.h"

#include <QString>

#include <optional>

// A signed-in session as the server hands it out: after a resume, a new account, a completed
// device link or an account recovery.
struct AuthSessionResult
{
    QString sessionId;
    QString deviceId;
    QString accessToken;
    std::optional<QString> refreshToken;
    QString uin; // decimal
    std::optional<QString> recoverySecret;

    // The session of an authentication reply.
    static AuthSessionResult fromSessionReply(const TlvMap &fields);
    // The session of an account recovery reply, which carries no recovery secret.
    static AuthSessionResult fromRecoveryReply(const TlvMap &fields);

    friend bool operator==(const AuthSessionResult &, const AuthSessionResult &) = default;
};
