#pragma once

#include <QString>

#include <optional>

// The parts of the user's own profile to change; the others stay as they are.
struct ProfileChanges
{
    std::optional<QString> displayName;
    std::optional<QString> username;
    std::optional<QString> avatarRef;
};
