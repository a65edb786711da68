#pragma once

#include "protocol/CallMessages.h"
#include "protocol/TlvMap.h"

#include <QString>

#include <optional>

// An offer, answer or ICE candidate from the other party of a call.
struct CallSignalEvent
{
    QString callId;
    qint64 conversationId = 0;
    CallSignalType signalType = CallSignalType::offer;
    qint64 actorUin = 0;
    std::optional<QString> sdp;
    std::optional<QString> candidate;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;

    static CallSignalEvent fromTlv(const TlvMap &fields);

    friend bool operator==(const CallSignalEvent &, const CallSignalEvent &) = default;
};
