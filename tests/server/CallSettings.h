#pragma once

#include "protocol/CallIceServer.h"
#include "server/mediaroom/MediaRoomToken.h"

#include <QList>
#include <QString>

#include <optional>

namespace devserver {

// What the server hands out for call media: ICE servers for one-to-one calls, and the media server
// of group voice rooms (none: rooms work without media access) with the key its tokens are signed with.
struct CallSettings
{
    QList<CallIceServer> iceServers;
    std::optional<QString> groupCallMediaUrl;
    MediaRoomKey groupCallMediaKey = MediaRoomKey::generate();
};

} // namespace devserver
