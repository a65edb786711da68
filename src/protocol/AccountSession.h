#pragma once

#include "platform/OrderedJsonObject.h"
#include "protocol/ProvisioningMode.h"

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

class SecretFieldCodec;

// The saved login of one account. Immutable: a change is a copy.
struct AccountSession
{
    // What a copy may change; a value left unset keeps the field. The device's label, mode, database
    // key and server belong to the login for its whole life, and an optional value is never cleared.
    struct Changes
    {
        std::optional<QString> accessToken = std::nullopt;
        std::optional<QString> deviceId = std::nullopt;
        std::optional<QString> refreshToken = std::nullopt;
        std::optional<bool> registrationClosed = std::nullopt;
        std::optional<QString> sessionId = std::nullopt;
        std::optional<QString> uin = std::nullopt;
    };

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

    AccountSession copyWith(const Changes &changes) const;

    // The saved form; the secret values (tokens, recovery secret, database key) go through the codec.
    OrderedJsonObject toJson(const SecretFieldCodec &secrets) const;

    // Throws FormatException for a missing or mistyped required value or an unknown mode, and whatever
    // the codec throws for a secret it cannot read back.
    static AccountSession fromJson(const QJsonObject &json, const SecretFieldCodec &secrets);

    friend bool operator==(const AccountSession &, const AccountSession &) = default;
};

Q_DECLARE_METATYPE(AccountSession)
