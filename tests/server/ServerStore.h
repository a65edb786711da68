#pragma once

#include "server/ServerSettings.h"

// The development server's state, shared by its request handlers. It holds the server's settings
// now; accounts and conversations join it as their request families are served.
class ServerStore
{
public:
    const ServerSettings &settings() const { return _settings; }
    void setRegistrationMode(ServerRegistrationMode mode) { _settings.registrationMode = mode; }
    void setMediaBaseUrl(std::optional<QString> url) { _settings.mediaBaseUrl = std::move(url); }

private:
    ServerSettings _settings;
};
