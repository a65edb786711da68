#pragma once

#include "calls/rtc/RtcIceServer.h"

#include <QList>
#include <QVariantMap>

enum class RtcIceTransportPolicy { all, relay };

// What a peer connection is built with: its ICE servers and whether it may use relayed
// candidates only. A value; a new connection is built to change it.
struct RtcConfiguration
{
    QList<RtcIceServer> iceServers;
    RtcIceTransportPolicy iceTransportPolicy = RtcIceTransportPolicy::all;

    // The configuration map: "iceServers" (each entry's map), "sdpSemantics" "unified-plan", and
    // "iceTransportPolicy" "relay" only under the relay policy.
    QVariantMap toMap() const;

    friend bool operator==(const RtcConfiguration &, const RtcConfiguration &) = default;
};
