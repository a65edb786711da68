#pragma once

#include "calls/group/MediaRoomEvent.h"
#include "platform/EventStream.h"

#include <QCoroTask>

#include <functional>
#include <map>

// Listens to one room client's events: one reaction per kind of event. Event loop thread only.
class MediaRoomListener
{
public:
    using Reaction = std::function<void(const MediaRoomEvent &)>;

    explicit MediaRoomListener(EventStream<MediaRoomEvent> events);

    // Reacts to every event of the kind from now on (replacing an earlier reaction to it).
    void on(MediaRoomEventKind kind, Reaction reaction);
    // Stops listening; nothing more reaches the reactions.
    QCoro::Task<> dispose();

private:
    std::map<MediaRoomEventKind, Reaction> _reactions;
    Subscription _subscription;
};
