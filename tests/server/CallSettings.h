#pragma once

#include "protocol/CallIceServer.h"
#include "server/mediaroom/MediaRoomToken.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace devserver {

// What the server hands out for call media: ICE servers for one-to-one calls, and the media server
// of group voice rooms (none: rooms work without media access) with the key its tokens are signed with;
// and how long a call rings before it ends as missed.
struct CallSettings
{
    QList<CallIceServer> iceServers;
    std::optional<QString> groupCallMediaUrl;
    std::chrono::milliseconds ringTime{60000};
    MediaRoomKey groupCallMediaKey = MediaRoomKey::generate();
};

} // namespace devserver
