#pragma once

#include "calls/rtc/RtcConfiguration.h"

#include <QString>
#include <QStringList>

#include <optional>

// A configuration in the terms webrtcbin takes it: one STUN server (the first STUN entry), one
// add-turn-server address per TURN or TURNS entry with the credentials percent-encoded into it,
// and the relay-only policy. The one place where ICE server addresses are translated.
struct WebrtcbinIceSettings
{
    std::optional<QString> stunServer;
    QStringList turnServers;
    bool relayOnly = false;

    static WebrtcbinIceSettings from(const RtcConfiguration &configuration);

    friend bool operator==(const WebrtcbinIceSettings &, const WebrtcbinIceSettings &) = default;
};
