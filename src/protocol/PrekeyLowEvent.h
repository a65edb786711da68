#pragma once

#include "protocol/TlvMap.h"

#include <QString>

// The server's stock of one-time prekeys for one of the user's devices runs low.
struct PrekeyLowEvent
{
    QString deviceId;

    static PrekeyLowEvent fromTlv(const TlvMap &fields);

    friend bool operator==(const PrekeyLowEvent &, const PrekeyLowEvent &) = default;
};
