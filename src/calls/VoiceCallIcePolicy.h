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
// the configured STUN server (CallIceServerMapping::serversOrDefault). Throws
// VoiceCallSetupException "relay_unavailable" or "secure_relay_unavailable" when a relay mode has
// no server to relay through.
QList<RtcIceServer> iceServersForMode(const QList<CallIceServer> &servers, VoiceCallIceMode mode);

// The configuration for the requested mode, at set-up (current == requested) or for a fallback step
// from `current`. A relay mode asks for the relay-only transport policy, except on the step from
// relay to secureRelay, which relies on the TURNS-only servers and the candidate filter. (Without
// the policy libnice also pairs its host candidates with the peer's relayed ones, which the relay
// refuses, and settles on a relayed pair only after those fail: about two seconds later.)
RtcConfiguration configurationFor(const QList<CallIceServer> &servers, VoiceCallIceMode requested,
                                  VoiceCallIceMode current);

// normal -> relay when any server is TURN-like; relay -> secureRelay when any is TURNS; else none.
std::optional<VoiceCallIceMode> nextRecoveryMode(const QList<CallIceServer> &servers, VoiceCallIceMode current);

// The candidate line names a relayed candidate (" typ relay").
bool isRelayCandidate(const QString &candidate);

} // namespace VoiceCallIcePolicy
