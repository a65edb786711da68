#include "server/state/GroupCallRegistry.h"

namespace devserver {

ServerRoom &GroupCallRegistry::open(ServerRoom room)
{
    room.roomId = QStringLiteral("room-%1").arg(_nextId++);
    const QString id = room.roomId;
    return *_rooms.insert(id, std::move(room));
}

ServerRoom *GroupCallRegistry::find(const QString &roomId)
{
    const auto it = _rooms.find(roomId);
    return it == _rooms.end() ? nullptr : &*it;
}

ServerRoom *GroupCallRegistry::findByConversation(qint64 conversationId)
{
    for (auto &room : _rooms) {
        if (room.conversationId == conversationId) {
            return &room;
        }
    }
    return nullptr;
}

} // namespace devserver
