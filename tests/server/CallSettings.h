#pragma once

#include "protocol/CallIceServer.h"

#include <QList>
#include <QString>

#include <optional>

namespace devserver {

// What the server hands out for call media: ICE servers for one-to-one calls, and the media server
// of group voice rooms (none: rooms work without media access).
struct CallSettings
{
    QList<CallIceServer> iceServers;
    std::optional<QString> groupCallMediaUrl;
};

} // namespace devserver
