#pragma once

#include "protocol/TlvMap.h"

// The server has taken a call signal to relay it.
struct CallSignalResult
{
    static CallSignalResult fromTlv(const TlvMap &fields);

    friend bool operator==(const CallSignalResult &, const CallSignalResult &) = default;
};
