/*
 * Turns the debug switches, the selected ICE route and the call's error code into the lines of the
 * diagnostics card and the help for it. The functions share no state and can be called in any
 * order. Those returning an optional use none to say that there is no such line, while the route
 * and mode lines have a text for each case.
 */
#include "ui/calls/CallDiagnosticsText.h"

#include <QCoreApplication>

namespace CallDiagnosticsText {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("CallDiagnosticsText", text); }

} // namespace

bool shown(const ActiveCallSession &session, const VoiceCallSwitches &switches)
{
    return session.mediaType != CallMediaType::remoteDesktop && switches.any();
}

QString title() { return tr("TURN diagnostics"); }

QString modeLine(const VoiceCallSwitches &switches)
{
    // Tested first because it is the stricter mode: with both switches on, the secure line is
    // given and forceRelay is not looked at.
    if (switches.forceTurns) {
        return tr("Secure relay-only mode (`turns:` / TLS) is enabled for this client.");
    }
    return switches.forceRelay ? tr("Relay-only mode is enabled for this client.")
                               : tr("Relay-only mode is disabled for this client.");
}

QString routeLine(const std::optional<VoiceCallIceRouteSnapshot> &route)
{
    // Only the prefix is translated; the summary is appended as the route gives it.
    return route ? tr("Selected ICE route: ") + route->summary() : tr("Selected ICE route has not been resolved yet.");
}

std::optional<QString> pathLine(const std::optional<VoiceCallIceRouteSnapshot> &route)
{
    if (!route) {
        return std::nullopt;
    }
    return route->isRelayRoute() ? tr("The current selected path includes a relay candidate.")
                                 : tr("The current selected path looks direct rather than relay-backed.");
}

std::optional<QString> recovery(const std::optional<VoiceCallErrorCode> &code)
{
    // Only the code is considered, so a session that carries just an error text gets no recovery
    // advice from here.
    if (!code) {
        return std::nullopt;
    }
    switch (*code) {
    case VoiceCallErrorCode::microphonePermissionDenied:
        return tr("Allow microphone access in system settings, then try the call again.");
    case VoiceCallErrorCode::cameraPermissionDenied:
        return tr("Allow camera access in system settings, then try the call again.");
    case VoiceCallErrorCode::mediaPermissionDenied:
        return tr("Allow microphone and camera access in system settings, then try the call again.");
    case VoiceCallErrorCode::mediaDeviceUnavailable:
        return tr("Connect a working microphone or camera, then try the call again.");
    // A failed connection names no permission or device the user could change, so it gets no
    // advice.
    case VoiceCallErrorCode::connectionFailed:
        break;
    }
    return std::nullopt;
}

QString uploadLabel() { return tr("Upload diagnostics"); }
QString uploaded(const QString &reportId) { return tr("Diagnostics uploaded. Report ID: ") + reportId; }
QString howToFix() { return tr("How to fix"); }
QString helpTitle() { return tr("Voice connection failed"); }
QString ok() { return tr("OK"); }

} // namespace CallDiagnosticsText
