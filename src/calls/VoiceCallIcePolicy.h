#pragma once

#include "calls/VoiceCallIceMode.h"
#include "calls/rtc/RtcConfiguration.h"
#include "protocol/CallIceServer.h"

#include <QList>

#include <optional>

// The ICE rules of a one-to-one call: which of the call's servers a mode uses, the peer
// connection configuration, the next fallback mode, and which candidates a relay mode lets through.
namespace VoiceCallIcePolicy {

// The servers of the mode as peer connection entries, in list order; a call without servers uses
// the deployment's public STUN server. Throws VoiceCallSetupException "relay_unavailable" or
// "secure_relay_unavailable" when a relay mode has no server to relay through.
QList<RtcIceServer> iceServersForMode(const QList<CallIceServer> &servers, VoiceCallIceMode mode);

// The configuration for the requested mode. The relay-only transport policy is asked for only when
// leaving normal mode (the first fallback step); a call already in a relay mode relies on the
// filtered servers and the candidate filter.
RtcConfiguration configurationFor(const QList<CallIceServer> &servers, VoiceCallIceMode requested, VoiceCallIceMode current);

// normal -> relay when any server is TURN-like; relay -> secureRelay when any is TURNS; else none.
std::optional<VoiceCallIceMode> nextRecoveryMode(const QList<CallIceServer> &servers, VoiceCallIceMode current);

// The candidate line names a relayed candidate (" typ relay").
bool isRelayCandidate(const QString &candidate);

} // namespace VoiceCallIcePolicy
