#pragma once

#include "protocol/CallMessages.h"

#include <QString>

#include <optional>

// One signal that a call or remote desktop engine asks the chat service to send. Offers and
// answers carry the description only; candidates the candidate line with its media section.
struct CallSignalOutbound
{
    QString callId;
    CallSignalType signalType = CallSignalType::offer;
    std::optional<QString> sdp;
    std::optional<QString> candidate;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;

    static CallSignalOutbound description(const QString &callId, CallSignalType signalType, const QString &sdp)
    {
        return {callId, signalType, sdp, std::nullopt, std::nullopt, std::nullopt};
    }
    static CallSignalOutbound iceCandidate(const QString &callId, const QString &candidate,
                                           const std::optional<QString> &sdpMid,
                                           const std::optional<int> &sdpMLineIndex)
    {
        return {callId, CallSignalType::iceCandidate, std::nullopt, candidate, sdpMid, sdpMLineIndex};
    }

    friend bool operator==(const CallSignalOutbound &, const CallSignalOutbound &) = default;
};
