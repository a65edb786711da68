#pragma once

#include "protocol/TlvMap.h"

#include <QDateTime>
#include <QString>

// A call the server has started for the user.
struct CallStartResult
{
    QString callId;
    qint64 conversationId = 0;
    qint64 peerUin = 0;
    int mediaType = 0; // 1 voice, 2 video, 3 remote desktop
    QDateTime startedAt;

    static CallStartResult fromTlv(const TlvMap &fields);

    friend bool operator==(const CallStartResult &, const CallStartResult &) = default;
};
