#pragma once

#include "protocol/TlvMap.h"

#include <QString>

#include <optional>

// A user's public profile changed.
struct ProfileNotifyEvent
{
    qint64 uin = 0;
    QString displayName;
    std::optional<QString> username;
    std::optional<QString> avatarRef;

    static ProfileNotifyEvent fromTlv(const TlvMap &fields);

    friend bool operator==(const ProfileNotifyEvent &, const ProfileNotifyEvent &) = default;
};
