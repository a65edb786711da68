#pragma once

#include "calls/group/GroupCallMediaSnapshot.h"
#include "platform/EventStream.h"
#include "protocol/CallMessages.h"

#include <QCoroTask>

#include <optional>

// What the chat service uses of the group voice media client: one media room at a time.
class GroupVoiceMediaEngine
{
public:
    virtual ~GroupVoiceMediaEngine() = default;

    // Joins the room (leaving another first; nothing when already in it); a failure shows in the snapshot.
    virtual QCoro::Task<> connect(GroupCallMediaAccess access) = 0;
    virtual QCoro::Task<> disconnect() = 0;
    // Publishes a failed snapshot with the error "group_voice_media_unavailable".
    virtual void markUnavailable(QString roomId) = 0;
    virtual QCoro::Task<> setMuted(bool muted) = 0;
    virtual QCoro::Task<> setSpeakerOn(bool speakerOn) = 0;
    // The current room's state, or none in no room.
    virtual std::optional<GroupCallMediaSnapshot> currentSnapshot() const = 0;
    virtual EventStream<std::optional<GroupCallMediaSnapshot>> onStateChanged() const = 0;
    virtual QCoro::Task<> dispose() = 0;
};
