#pragma once

#include "livekit_models.pb.h"
#include "livekit_rtc.pb.h"

#include <QList>
#include <QString>

namespace devserver {

class MediaRoomSession;

// One room of the media room server and its participants, in the order they joined.
class MediaRoom
{
public:
    MediaRoom(const QString &name, const QString &sid);

    const livekit::Room &info() const { return _info; }
    const QList<MediaRoomSession *> &sessions() const { return _sessions; }
    bool isEmpty() const { return _sessions.isEmpty(); }
    MediaRoomSession *findByIdentity(const QString &identity) const;

    void add(MediaRoomSession *session);
    void remove(MediaRoomSession *session);

    // Sends one participant's current state to everybody in the room, itself included.
    void announce(const livekit::ParticipantInfo &participant) const;
    void broadcast(const livekit::SignalResponse &message) const;

private:
    livekit::Room _info;
    QList<MediaRoomSession *> _sessions;
};

} // namespace devserver
