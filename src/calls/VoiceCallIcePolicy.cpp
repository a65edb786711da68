/*
 * Turns a call's server list and a fallback mode into a peer connection configuration, and picks
 * the mode to try after the current one. Each relay mode filters the list with the same predicate
 * that nextRecoveryMode tests it with, so a mode that function returns still has a server when
 * configurationFor builds it from the same list. The functions keep no state; callers pass in the
 * mode in use.
 */
#include "calls/VoiceCallIcePolicy.h"

#include "calls/CallIceServerMapping.h"
#include "calls/VoiceCallSetupException.h"

#include <algorithm>

namespace VoiceCallIcePolicy {

using CallIceServerMapping::isSecureTurnServer;
using CallIceServerMapping::isTurnLikeServer;

QList<RtcIceServer> iceServersForMode(const QList<CallIceServer> &servers, VoiceCallIceMode mode)
{
    // The default is filled in before the filters run, so a relay mode on a call without servers
    // drops the STUN entry and throws instead of connecting directly.
    const QList<CallIceServer> all = CallIceServerMapping::serversOrDefault(servers);
    QList<CallIceServer> kept;
    switch (mode) {
    case VoiceCallIceMode::secureRelay:
        std::copy_if(all.begin(), all.end(), std::back_inserter(kept), isSecureTurnServer);
        if (kept.isEmpty()) {
            throw VoiceCallSetupException::secureRelayUnavailable();
        }
        break;
    case VoiceCallIceMode::relay:
        std::copy_if(all.begin(), all.end(), std::back_inserter(kept), isTurnLikeServer);
        if (kept.isEmpty()) {
            throw VoiceCallSetupException::relayUnavailable();
        }
        break;
    case VoiceCallIceMode::normal:
        kept = all;
        break;
    }
    QList<RtcIceServer> entries;
    for (const CallIceServer &server : kept) {
        entries.append(CallIceServerMapping::toRtcIceServer(server));
    }
    return entries;
}

RtcConfiguration configurationFor(const QList<CallIceServer> &servers, VoiceCallIceMode requested,
                                  VoiceCallIceMode current)
{
    const bool secondStep = requested == VoiceCallIceMode::secureRelay && current == VoiceCallIceMode::relay;
    // relay to secureRelay gives false and so the policy all; secureRelay to secureRelay, as in a
    // forced call, gives true.
    const bool relayPolicy = requested != VoiceCallIceMode::normal && !secondStep;
    return RtcConfiguration{iceServersForMode(servers, requested),
                            relayPolicy ? RtcIceTransportPolicy::relay : RtcIceTransportPolicy::all};
}

std::optional<VoiceCallIceMode> nextRecoveryMode(const QList<CallIceServer> &servers, VoiceCallIceMode current)
{
    switch (current) {
    case VoiceCallIceMode::normal:
        if (std::any_of(servers.begin(), servers.end(), isTurnLikeServer)) {
            return VoiceCallIceMode::relay;
        }
        return std::nullopt;
    case VoiceCallIceMode::relay:
        if (std::any_of(servers.begin(), servers.end(), isSecureTurnServer)) {
            return VoiceCallIceMode::secureRelay;
        }
        return std::nullopt;
    case VoiceCallIceMode::secureRelay:
        return std::nullopt;
    }
    return std::nullopt;
}

bool isRelayCandidate(const QString &candidate)
{
    return candidate.toLower().contains(QLatin1String(" typ relay"));
}

} // namespace VoiceCallIcePolicy
