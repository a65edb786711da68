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

// A registration invite PIN that lets one more account be created while registration is closed.
struct InvitePinResult
{
    QString pin;
    quint32 lifetimeSeconds = 0;

    static InvitePinResult fromTlv(const TlvMap &fields);

    friend bool operator==(const InvitePinResult &, const InvitePinResult &) = default;
};

// A device link waiting for approval: the code the new device shows and the secret it keeps to
// complete the link.
struct LinkCodeResult
{
    QString linkCode;
    QString linkSecret;
    quint32 lifetimeSeconds = 0;

    static LinkCodeResult fromTlv(const TlvMap &fields);

    friend bool operator==(const LinkCodeResult &, const LinkCodeResult &) = default;
};

// The new pair of tokens after a refresh; the server takes the old refresh token back.
struct TokenRefreshResult
{
    QString accessToken;
    QString refreshToken;

    static TokenRefreshResult fromTlv(const TlvMap &fields);

    friend bool operator==(const TokenRefreshResult &, const TokenRefreshResult &) = default;
};
