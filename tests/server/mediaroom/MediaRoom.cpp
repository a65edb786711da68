/*
 * Keeps a room's list of sessions and the participant count in its protocol message in step, and
 * passes messages on to each listed session; it holds plain pointers and neither creates nor
 * deletes a session.
 */
#include "server/mediaroom/MediaRoom.h"

#include "server/mediaroom/MediaRoomSession.h"

namespace devserver {

MediaRoom::MediaRoom(const QString &name, const QString &sid)
{
    _info.set_name(name.toStdString());
    _info.set_sid(sid.toStdString());
}

MediaRoomSession *MediaRoom::findByIdentity(const QString &identity) const
{
    const std::string wanted = identity.toStdString();
    for (MediaRoomSession *session : _sessions) {
        if (session->info().identity() == wanted) {
            return session;
        }
    }
    return nullptr;
}

void MediaRoom::add(MediaRoomSession *session)
{
    _sessions.append(session);
    _info.set_num_participants(uint32_t(_sessions.size()));
}

void MediaRoom::remove(MediaRoomSession *session)
{
    // The count is taken from the list afterwards, so removing a session that is not in the room
    // leaves it correct.
    _sessions.removeAll(session);
    _info.set_num_participants(uint32_t(_sessions.size()));
}

void MediaRoom::announce(const livekit::ParticipantInfo &participant) const
{
    livekit::SignalResponse update;
    *update.mutable_update()->add_participants() = participant;
    broadcast(update);
}

void MediaRoom::broadcast(const livekit::SignalResponse &message) const
{
    for (MediaRoomSession *session : _sessions) {
        session->send(message);
    }
}

} // namespace devserver
