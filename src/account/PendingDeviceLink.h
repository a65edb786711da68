#pragma once

#include "protocol/TalvoServerConfig.h"

#include <QString>

// A new device waiting for a signed-in device to approve its code. Kept in memory only: the code is
// shown to the user, the secret completes the link.
struct PendingDeviceLink
{
    TalvoServerConfig server;
    QString deviceLabel;
    QString linkCode;
    QString linkSecret;
    quint32 lifetimeSeconds = 0;

    friend bool operator==(const PendingDeviceLink &, const PendingDeviceLink &) = default;
};
