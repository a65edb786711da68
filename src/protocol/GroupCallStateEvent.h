#pragma once

#include "protocol/TlvMap.h"

#include <QDateTime>
#include <QString>

// A group voice room started or ended.
struct GroupCallStateEvent
{
    QString roomId;
    qint64 conversationId = 0;
    int state = 0; // 1 started, 2 ended
    qint64 actorUin = 0;
    QDateTime at;
    QString title;
    int participantCount = 0;
    qint64 starterUin = 0;

    static GroupCallStateEvent fromTlv(const TlvMap &fields);

    friend bool operator==(const GroupCallStateEvent &, const GroupCallStateEvent &) = default;
};
