#pragma once

// The live group voice rooms the chat service knows of. Every attached connection starts with
// none: the screens bring a room back with a sync, which the server answers by replaying it.
class GroupVoiceRegistry
{
public:
    virtual ~GroupVoiceRegistry() = default;
    virtual void clearRooms() = 0;
};
