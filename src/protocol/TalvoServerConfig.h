#pragma once

#include <QString>

// A messaging server endpoint.
struct TalvoServerConfig
{
    QString host;
    int port = 0;

    friend bool operator==(const TalvoServerConfig &, const TalvoServerConfig &) = default;
};
