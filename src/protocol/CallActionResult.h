#pragma once

#include "protocol/TlvMap.h"

#include <QDateTime>

// The server's time of an accepted, rejected or hung-up call.
struct CallActionResult
{
    QDateTime at;

    static CallActionResult fromTlv(const TlvMap &fields);

    friend bool operator==(const CallActionResult &, const CallActionResult &) = default;
};
