#pragma once

#include "protocol/ServerRegistrationMode.h"

#include <QString>

#include <optional>

namespace devserver {

// What the development server announces in its greeting.
struct ServerSettings
{
    ServerRegistrationMode registrationMode = ServerRegistrationMode::open;
    std::optional<QString> mediaBaseUrl; // none: clients use the server's host at the port plus one

    friend bool operator==(const ServerSettings &, const ServerSettings &) = default;
};

} // namespace devserver
