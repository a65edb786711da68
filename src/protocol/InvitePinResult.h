#pragma once

#include "protocol/TlvMap.h"

#include <QString>

// A registration invite PIN that lets one more account be created while registration is closed.
struct InvitePinResult
{
    QString pin;
    quint32 lifetimeSeconds = 0;

    static InvitePinResult fromTlv(const TlvMap &fields);

    friend bool operator==(const InvitePinResult &, const InvitePinResult &) = default;
};
