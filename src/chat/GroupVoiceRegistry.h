#pragma once

#include <QCoroTask>
#include <QString>

// The live group voice rooms the chat service knows of. Every attached connection starts with
// none: the screens bring a room back with a sync, which the server answers by replaying it.
class GroupVoiceRegistry
{
public:
    virtual ~GroupVoiceRegistry() = default;
    virtual void clearRooms() = 0;
    // The user left the conversation: its live room and its room history go, and the group voice
    // media leave that room when they are in it.
    virtual QCoro::Task<> forgetConversation(qint64 conversationId) = 0;
    // Whether the conversation had a live room, which now carries the new title.
    virtual bool retitleRoom(qint64 conversationId, QString title) = 0;
};
