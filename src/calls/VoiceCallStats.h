#pragma once

#include "calls/VoiceCallIceMode.h"
#include "calls/VoiceCallIceRouteSnapshot.h"
#include "calls/rtc/RtcStatsReport.h"

#include <QJsonValue>
#include <QList>
#include <QVariant>

#include <optional>

// What a call reads from its peer connection's statistics: whether media flows, and the route.
namespace VoiceCallStats {

// A text value trimmed; absent when empty or "null".
std::optional<QString> readString(const QVariant &value);
// A boolean itself; a number other than 0; the trimmed lower-case text "true" or "1".
bool readBool(const QVariant &value);
// A number itself; else the trimmed text as a real number; 0 when absent, "null" or no number.
double readNumber(const QVariant &value);

// Remote audio or video arrived and a transport or RTP report counts bytes or packets above 0.
bool hasConfirmedMediaFlow(const QList<RtcStatsReport> &reports, bool hasRemoteAudio, bool hasRemoteVideo);

// The pair a transport names as selected, else one marked selected or nominated and succeeded,
// with its two candidates.
std::optional<VoiceCallIceRouteSnapshot> extractRoute(const QList<RtcStatsReport> &reports);

// In a relay mode: a relayed route assumed from media flow ("inferred-" and the mode) or from
// remote media after a remote description ("remote-media-" and the mode).
std::optional<VoiceCallIceRouteSnapshot> inferRouteFromMediaFlow(VoiceCallIceMode mode, bool mediaFlowConfirmed);
std::optional<VoiceCallIceRouteSnapshot> inferRouteFromRemoteMedia(VoiceCallIceMode mode, bool remoteDescriptionApplied,
                                                                   bool hasRemoteAudio, bool hasRemoteVideo);

// A statistics value for a report: absent values, numbers, booleans and texts as they are,
// anything else as its text.
QJsonValue normalizeValue(const QVariant &value);

} // namespace VoiceCallStats
