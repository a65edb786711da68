/*
 * Maps each error code to the text that stands for it outside the program.
 */
#include "calls/VoiceCallErrorCode.h"

QString voiceCallErrorCodeName(VoiceCallErrorCode code)
{
    switch (code) {
    case VoiceCallErrorCode::connectionFailed:
        return QStringLiteral("connectionFailed");
    case VoiceCallErrorCode::microphonePermissionDenied:
        return QStringLiteral("microphonePermissionDenied");
    case VoiceCallErrorCode::cameraPermissionDenied:
        return QStringLiteral("cameraPermissionDenied");
    case VoiceCallErrorCode::mediaPermissionDenied:
        return QStringLiteral("mediaPermissionDenied");
    case VoiceCallErrorCode::mediaDeviceUnavailable:
        return QStringLiteral("mediaDeviceUnavailable");
    }
    // Reached only by a value outside the enumerators. Without a default label, the compiler can
    // warn when a new code lacks a case.
    return QString();
}
