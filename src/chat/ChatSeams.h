#pragma once

#include "chat/AvatarPriming.h"
#include "chat/GroupVoiceRegistry.h"
#include "chat/OutboxFlush.h"

#include <memory>

// The parts of the chat service that the sync and the connection call into but that other
// components own: avatars, the outbox and the group voice rooms. Until those components exist
// each is a stand-in that does nothing (withDefaults() fills in any that is missing).
struct ChatSeams
{
    std::shared_ptr<AvatarPriming> avatarPriming;
    std::shared_ptr<OutboxFlush> outboxFlush;
    std::shared_ptr<GroupVoiceRegistry> groupVoiceRegistry;

    ChatSeams withDefaults() const;
};
