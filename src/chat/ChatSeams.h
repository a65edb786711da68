#pragma once

#include "chat/AvatarPriming.h"
#include "chat/CallPeerRetitle.h"
#include "chat/GroupVoiceRegistry.h"
#include "chat/OutboxFlush.h"
#include "chat/OutboxMediaDelivery.h"

#include <memory>

// The parts of the chat service that its components call into but that other components own:
// avatars, group voice rooms, the active call's title and the delivery of media rows. Until those
// components exist each is a stand-in (withDefaults() fills in any that is missing): rooms and the
// call title do nothing. The avatars, the outbox flush and the delivery of media rows are the
// service's own unless one is given (tests record or wrap them).
struct ChatSeams
{
    std::shared_ptr<AvatarPriming> avatarPriming;
    std::shared_ptr<OutboxFlush> outboxFlush;
    std::shared_ptr<GroupVoiceRegistry> groupVoiceRegistry;
    std::shared_ptr<CallPeerRetitle> callPeerRetitle;
    std::shared_ptr<OutboxMediaDelivery> mediaDelivery;

    ChatSeams withDefaults() const;
};
