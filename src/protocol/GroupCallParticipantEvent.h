#pragma once

#include "protocol/TlvMap.h"

#include <QDateTime>
#include <QString>

// Someone joined or left a group voice room.
struct GroupCallParticipantEvent
{
    QString roomId;
    qint64 conversationId = 0;
    int kind = 0; // 1 joined, 2 left
    qint64 participantUin = 0;
    qint64 actorUin = 0;
    QDateTime at;
    int participantCount = 0;

    static GroupCallParticipantEvent fromTlv(const TlvMap &fields);

    friend bool operator==(const GroupCallParticipantEvent &, const GroupCallParticipantEvent &) = default;
};
