#pragma once

#include "calls/rtc/RtcIceServer.h"
#include "protocol/CallIceServer.h"

#include <QList>

// How the ICE servers the server hands out for a call become peer connection entries; shared by
// the call engine and the remote desktop engine.
namespace CallIceServerMapping {

// The call's servers; for a call without any, the configured STUN server (see
// ServerDefaults::configuredStunServerUrl), or none when the environment says so.
QList<CallIceServer> serversOrDefault(const QList<CallIceServer> &servers);

// "urls" = the URL, with the user name and credential when the server gave them.
RtcIceServer toRtcIceServer(const CallIceServer &server);

// The URL, trimmed and in lower case, begins with "turn:" or "turns:".
bool isTurnLikeServer(const CallIceServer &server);
// ... with "turns:".
bool isSecureTurnServer(const CallIceServer &server);

} // namespace CallIceServerMapping
