#pragma once

#include "protocol/TlvMap.h"

#include <QString>

// The new pair of tokens after a refresh; the server takes the old refresh token back.
struct TokenRefreshResult
{
    QString accessToken;
    QString refreshToken;

    static TokenRefreshResult fromTlv(const TlvMap &fields);

    friend bool operator==(const TokenRefreshResult &, const TokenRefreshResult &) = default;
};
