#pragma once

#include "protocol/CallIceServer.h"
#include "protocol/CallMessages.h"
#include "protocol/TlvMap.h"

#include <QDateTime>
#include <QList>
#include <QString>

// A change in a one-to-one call or remote desktop session.
struct CallEvent
{
    QString callId;
    qint64 conversationId = 0;
    qint64 peerUin = 0;
    CallMediaType mediaType = CallMediaType::voice;
    int eventType = 0; // 1 outgoing, 2 incoming, 3 ringing, 4 active, 5 rejected, 6 ended, 7 missed
    qint64 actorUin = 0;
    QDateTime at;
    QList<CallIceServer> iceServers;

    static CallEvent fromTlv(const TlvMap &fields);

    friend bool operator==(const CallEvent &, const CallEvent &) = default;
};
