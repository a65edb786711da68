#pragma once

#include "models/ProvisioningMode.h"

#include <QString>

#include <optional>

// The saved login of one account. Immutable: a change is a copy (see SessionStore for its file form).
struct AccountSession
{
    QString uin;
    QString deviceLabel;
    ProvisioningMode mode = ProvisioningMode::newAccount;
    QString dbKey;
    QString serverHost;
    int serverPort = 0;
    QString sessionId;
    QString deviceId;
    QString accessToken;
    QString refreshToken;
    bool registrationClosed = false;
    std::optional<QString> recoverySecret;
    std::optional<QString> lastLinkCode;

    friend bool operator==(const AccountSession &, const AccountSession &) = default;
};
