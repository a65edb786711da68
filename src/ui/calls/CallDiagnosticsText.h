#pragma once

#include "calls/VoiceCallIceRouteSnapshot.h"
#include "calls/VoiceCallSwitches.h"
#include "chat/ActiveCallSession.h"

#include <QString>

#include <optional>

// The diagnostics card of a call for people testing relayed media, and the help for a blocked or
// missing microphone or camera, in the active language.
namespace CallDiagnosticsText {

// Only while one of the call debug switches is on, and never for remote desktop: every call knows
// its route now, so the route alone would show the testers' card to everybody.
bool shown(const ActiveCallSession &session, const VoiceCallSwitches &switches);

QString title();
// Which relay mode the client runs in; secure relay-only wins over relay-only.
QString modeLine(const VoiceCallSwitches &switches);
QString routeLine(const std::optional<VoiceCallIceRouteSnapshot> &route);
// Whether the route runs through a relay; none without a route.
std::optional<QString> pathLine(const std::optional<VoiceCallIceRouteSnapshot> &route);

// What the user can do about the call's error; none when there is nothing to do.
std::optional<QString> recovery(const std::optional<VoiceCallErrorCode> &code);

QString uploadLabel();
QString uploaded(const QString &reportId);
QString howToFix();
QString helpTitle();
QString ok();

} // namespace CallDiagnosticsText
