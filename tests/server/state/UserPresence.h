#pragma once

#include <QDateTime>

#include <optional>

namespace devserver {

// Whether an account has a device connected now, and when one of its devices was last heard from.
struct UserPresence
{
    bool isOnline = false;
    std::optional<QDateTime> lastSeenAt;
};

} // namespace devserver
