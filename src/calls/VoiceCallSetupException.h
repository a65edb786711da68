#pragma once

#include "calls/VoiceCallErrorCode.h"
#include "platform/TalvoError.h"

// A failure of the call media engine: a code and a text, either one of the snake_case keys below
// or the underlying error's own text (a failed set-up step adds " | step=" and the step's name).
class VoiceCallSetupException : public TalvoError
{
public:
    VoiceCallSetupException(VoiceCallErrorCode code, const QString &message) : TalvoError(message), _code(code) {}

    VoiceCallErrorCode code() const { return _code; }

    static VoiceCallSetupException connectionErrorDuringCallSetup()
    {
        return {VoiceCallErrorCode::connectionFailed, QStringLiteral("connection_error_during_call_setup")};
    }
    static VoiceCallSetupException connectionErrorDuringCall()
    {
        return {VoiceCallErrorCode::connectionFailed, QStringLiteral("connection_error_during_call")};
    }
    static VoiceCallSetupException microphonePermissionDenied()
    {
        return {VoiceCallErrorCode::microphonePermissionDenied, QStringLiteral("microphone_permission_denied")};
    }
    static VoiceCallSetupException cameraPermissionDenied()
    {
        return {VoiceCallErrorCode::cameraPermissionDenied, QStringLiteral("camera_permission_denied")};
    }
    static VoiceCallSetupException mediaPermissionDenied()
    {
        return {VoiceCallErrorCode::mediaPermissionDenied, QStringLiteral("media_permission_denied")};
    }
    static VoiceCallSetupException mediaDeviceUnavailable()
    {
        return {VoiceCallErrorCode::mediaDeviceUnavailable, QStringLiteral("media_device_unavailable")};
    }
    static VoiceCallSetupException relayUnavailable()
    {
        return {VoiceCallErrorCode::connectionFailed, QStringLiteral("relay_unavailable")};
    }
    static VoiceCallSetupException secureRelayUnavailable()
    {
        return {VoiceCallErrorCode::connectionFailed, QStringLiteral("secure_relay_unavailable")};
    }

private:
    VoiceCallErrorCode _code;
};
