#pragma once

#include "protocol/TlvMap.h"

#include <QDateTime>

#include <optional>

// A user came online or went offline.
struct PresenceEvent
{
    qint64 uin = 0;
    bool isOnline = false;
    std::optional<QDateTime> lastSeenAt; // absent also when the server sends 0 or less

    static PresenceEvent fromTlv(const TlvMap &fields);

    friend bool operator==(const PresenceEvent &, const PresenceEvent &) = default;
};
