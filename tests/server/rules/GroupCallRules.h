#pragma once

#include "server/Caller.h"
#include "server/RequestOutcome.h"

#include <QDateTime>
#include <QString>

namespace devserver {

class ServerStore;
struct ServerRoom;

// Group voice rooms: at most one live room per group or channel, open to its readers. The
// creator joins at once; the room ends when its last participant leaves or when its starter, an
// admin or the owner ends it. Media access is handed out only when a media server is configured.
class GroupCallRules
{
public:
    explicit GroupCallRules(ServerStore &store) : _store(store) {}

    RequestOutcome createRoom(const Caller &caller, qint64 conversationId);
    RequestOutcome joinRoom(const Caller &caller, const QString &roomId);
    RequestOutcome leaveRoom(const Caller &caller, const QString &roomId);
    RequestOutcome endRoom(const Caller &caller, const QString &roomId);
    // Replies whether the conversation has a live room, and replays it to the asking device.
    RequestOutcome syncRoom(const Caller &caller, qint64 conversationId);

private:
    ServerRoom &_room(const Caller &caller, const QString &roomId);
    void _addMediaAccess(QList<TlvField> &fields, const Caller &caller, const ServerRoom &room) const;
    QList<TlvField> _participantReply(const ServerRoom &room, const QDateTime &at) const;
    ServerPush _statePush(const ServerRoom &room, int state, qint64 actorUin, const QDateTime &at,
                          const QList<qint64> &accounts, const Caller &except) const;
    ServerPush _participantPush(const ServerRoom &room, int kind, qint64 participantUin, qint64 actorUin,
                                const QDateTime &at, const QList<qint64> &accounts, const Caller &except) const;
    QList<qint64> _audience(const ServerRoom &room) const;

    ServerStore &_store;
};

} // namespace devserver
