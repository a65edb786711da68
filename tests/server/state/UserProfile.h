#pragma once

#include <QString>

#include <optional>

namespace devserver {

// What the server knows about one account's public face.
struct UserProfile
{
    qint64 uin = 0;
    QString displayName;
    std::optional<QString> username;
    std::optional<QString> avatarRef;
    bool isBot = false;

    friend bool operator==(const UserProfile &, const UserProfile &) = default;
};

} // namespace devserver
