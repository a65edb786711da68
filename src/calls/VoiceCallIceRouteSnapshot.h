#pragma once

#include "platform/OrderedJsonObject.h"

#include <QString>

#include <optional>

// The ICE route of a call: the candidate pair and what its ends are.
struct VoiceCallIceRouteSnapshot
{
    std::optional<QString> pairId;
    std::optional<QString> localCandidateType;
    std::optional<QString> remoteCandidateType;
    std::optional<QString> protocol;
    std::optional<QString> relayProtocol;
    std::optional<QString> networkType;

    // "relay -> host, protocol=udp, relay=tls": the two types ("?" when absent), then each of
    // protocol, relay protocol and network type that is present and not empty.
    QString summary() const;
    // Either end relayed.
    bool isRelayRoute() const;
    // {summary, pairId, localCandidateType, remoteCandidateType, protocol, relayProtocol, networkType}
    OrderedJsonObject toJson() const;

    friend bool operator==(const VoiceCallIceRouteSnapshot &, const VoiceCallIceRouteSnapshot &) = default;
};
