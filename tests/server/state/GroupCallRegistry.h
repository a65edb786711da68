#pragma once

#include "server/state/ServerRoom.h"

#include <QHash>
#include <QString>

namespace devserver {

// The live group voice rooms: at most one per conversation.
class GroupCallRegistry
{
public:
    // Gives the room its id.
    ServerRoom &open(ServerRoom room);
    ServerRoom *find(const QString &roomId);
    ServerRoom *findByConversation(qint64 conversationId);
    void close(const QString &roomId) { _rooms.remove(roomId); }

private:
    QHash<QString, ServerRoom> _rooms;
    int _nextId = 1;
};

} // namespace devserver
