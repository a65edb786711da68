/*
 * Turns a call session into the status line, the muted line below it and the type label. Remote
 * desktop calls are read from the call state and the engine's session, while voice and video calls
 * use the call state and, once active, the transport state. Errors come from the code first and
 * the error text second. The muted line depends on the status line, because it leaves out an error
 * already shown there, so a change to one affects the other.
 */
#include "ui/calls/CallStatusText.h"

#include <QCoreApplication>

namespace CallStatusText {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("CallStatusText", text); }

QString microphoneDenied() { return tr("Microphone access was denied."); }
QString cameraDenied() { return tr("Camera access was denied."); }
QString mediaDenied() { return tr("Microphone or camera access was denied."); }
QString deviceUnavailable() { return tr("No working microphone or camera was found on this device."); }
QString connectingVoice() { return tr("Connecting voice…"); }
QString connectionFailed() { return tr("Voice connection failed"); }

// None means that the code has no words of its own, which lets error go on to the session's error
// text.
std::optional<QString> errorOfCode(VoiceCallErrorCode code)
{
    switch (code) {
    case VoiceCallErrorCode::microphonePermissionDenied:
        return microphoneDenied();
    case VoiceCallErrorCode::cameraPermissionDenied:
        return cameraDenied();
    case VoiceCallErrorCode::mediaPermissionDenied:
        return mediaDenied();
    case VoiceCallErrorCode::mediaDeviceUnavailable:
        return deviceUnavailable();
    case VoiceCallErrorCode::connectionFailed:
        break;
    }
    return std::nullopt;
}

// The call engine follows its error keys with details for the diagnostics log (" | step=...",
// " | raw=..."): a key is read without them, other texts are shown as they are.
std::optional<QString> errorOfText(const QString &text)
{
    // For example, "media_device_unavailable | step=capture" gives the key
    // "media_device_unavailable"; a text without the separator is its own key.
    const QString key = text.section(QStringLiteral(" | "), 0, 0);
    // These two keys only say that the connection failed, which the status line can already tell,
    // so they add no text. An empty key is treated the same way.
    if (key.isEmpty() || key == QLatin1String("connection_error_during_call_setup")
        || key == QLatin1String("connection_error_during_call")) {
        return std::nullopt;
    }
    if (key == QLatin1String("microphone_permission_denied")) {
        return microphoneDenied();
    }
    if (key == QLatin1String("camera_permission_denied")) {
        return cameraDenied();
    }
    if (key == QLatin1String("media_permission_denied")) {
        return mediaDenied();
    }
    if (key == QLatin1String("media_device_unavailable")) {
        return deviceUnavailable();
    }
    return text;
}

QString requestSent() { return tr("Remote desktop request sent"); }
QString sessionEnded() { return tr("Remote desktop session ended"); }

QString remoteDesktopStatus(ActiveCallState state, const std::optional<RdSessionState> &desktop)
{
    switch (state) {
    case ActiveCallState::outgoing:
        return requestSent();
    case ActiveCallState::incoming:
        return tr("Remote Desktop");
    case ActiveCallState::ringing:
    case ActiveCallState::active:
        break;
    // Unlike a voice or video call, a remote desktop call does not say how it finished: declined,
    // ended and missed share one text.
    case ActiveCallState::rejected:
    case ActiveCallState::ended:
    case ActiveCallState::missed:
        return sessionEnded();
    }
    // Until the host allows, a session here is still pending; once allowed, a session that runs
    // elsewhere is known only as running.
    const RdSessionState reached =
        desktop.value_or(state == ActiveCallState::active ? RdSessionState::active : RdSessionState::pending);
    // A session of this call outweighs the call state: a ringing call whose session is connecting
    // reads "Connecting…". Without one, ringing falls back to pending and reads as a sent request,
    // while active reads as a running session.
    switch (reached) {
    case RdSessionState::pending:
        return requestSent();
    case RdSessionState::connecting:
        return tr("Connecting…");
    case RdSessionState::reconnecting:
        return tr("Reconnecting…");
    case RdSessionState::active:
        return tr("Remote desktop session active");
    case RdSessionState::ended:
        break;
    }
    return sessionEnded();
}

std::optional<RdSessionState> sessionStateOf(const ActiveCallSession &call, const std::optional<RdSessionSnapshot> &desktop)
{
    // A session with another call's id counts as none; otherwise that call's progress would show
    // under this peer's name.
    return desktop && desktop->callId == call.callId ? std::optional(desktop->state) : std::nullopt;
}

QString voiceOrVideoStatus(const ActiveCallSession &session)
{
    const bool video = session.mediaType == CallMediaType::video;
    switch (session.state) {
    case ActiveCallState::outgoing:
        return video ? tr("Starting video call…") : tr("Calling…");
    case ActiveCallState::incoming:
        return video ? tr("Incoming video call") : tr("Incoming voice call");
    case ActiveCallState::ringing:
        return tr("Ringing…");
    case ActiveCallState::active:
        // An active call may still be connecting or have failed, so the transport state picks the
        // words.
        return transport(session);
    case ActiveCallState::rejected:
        return tr("Call declined");
    case ActiveCallState::ended:
        return tr("Call ended");
    case ActiveCallState::missed:
        break;
    }
    return tr("Missed call");
}

} // namespace

std::optional<QString> error(const ActiveCallSession &session)
{
    if (session.errorCode) {
        // A code without words, such as connectionFailed, does not end the search; the error text
        // may still say more.
        if (std::optional<QString> text = errorOfCode(*session.errorCode)) {
            return text;
        }
    }
    return session.errorText ? errorOfText(*session.errorText) : std::nullopt;
}

QString transport(const ActiveCallSession &session)
{
    switch (session.transportState) {
    case VoiceCallTransportState::failed:
        // Only a session with an error code puts its error here. With just an error text, this
        // line stays "Voice connection failed" and secondary shows the text below it.
        return session.errorCode ? error(session).value_or(connectionFailed()) : connectionFailed();
    case VoiceCallTransportState::connected:
        return tr("Call connected");
    case VoiceCallTransportState::waitingRemote:
        return tr("Waiting for the other side…");
    case VoiceCallTransportState::preparing:
        return tr("Preparing microphone…");
    case VoiceCallTransportState::connecting:
    // Idle reads like connecting, so an active call whose transport has not started yet still
    // shows progress.
    case VoiceCallTransportState::idle:
        break;
    }
    return connectingVoice();
}

QString status(const ActiveCallSession &session, const std::optional<RdSessionSnapshot> &desktop)
{
    if (session.mediaType == CallMediaType::remoteDesktop) {
        return remoteDesktopStatus(session.state, sessionStateOf(session, desktop));
    }
    return voiceOrVideoStatus(session);
}

std::optional<QString> secondary(const ActiveCallSession &session)
{
    // An error takes precedence over the hints for the call state below. An empty text does not
    // count as one and lets the hints through.
    if (std::optional<QString> text = error(session); text && !text->isEmpty()) {
        // Said once: a failed connection puts the error on the status line already.
        if (session.mediaType != CallMediaType::remoteDesktop && voiceOrVideoStatus(session) == *text) {
            // For example, an active voice call with a failed transport and a denied microphone
            // has that error as its status. Once the same call has ended, the status is "Call
            // ended" and the error appears here instead.
            return std::nullopt;
        }
        // Remote desktop errors get here without the comparison, since that status line never
        // contains an error.
        return text;
    }
    switch (session.state) {
    case ActiveCallState::incoming:
        return tr("Accept the call on this device to continue.");
    case ActiveCallState::outgoing:
        return tr("Calling...");
    case ActiveCallState::ringing:
        return tr("Waiting for answer...");
    case ActiveCallState::active:
        // The transport can be connected before the peer's audio arrives; until then this line
        // says that the voice is still connecting, below "Call connected".
        if (session.transportState == VoiceCallTransportState::connected && !session.hasRemoteAudio) {
            return connectingVoice();
        }
        break;
    // Declined, ended and missed calls wait for nothing, so they have no hint.
    default:
        break;
    }
    return std::nullopt;
}

QString typeLabel(CallMediaType mediaType)
{
    switch (mediaType) {
    case CallMediaType::remoteDesktop:
        return tr("Fullscreen");
    case CallMediaType::video:
        return tr("Video");
    // Voice and unknown media types share the plain "Call" label.
    default:
        break;
    }
    return tr("Call");
}

} // namespace CallStatusText
