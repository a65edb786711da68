#pragma once

#include <QDateTime>

#include <optional>

namespace devserver {

// Whether an account has a device connected now, and when one of its devices was last heard from.
struct UserPresence
{
    bool isOnline = false;
    std::optional<QDateTime> lastSeenAt;

    // The last-seen time others are told, in a contact list and in a presence push alike: only
    // while offline, since an account online now is seen now.
    std::optional<QDateTime> shownLastSeen() const { return isOnline ? std::nullopt : lastSeenAt; }
};

} // namespace devserver
