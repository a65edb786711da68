#pragma once

#include <QString>

// Why call media failed. Only the names travel; no position is stored or sent.
enum class VoiceCallErrorCode {
    connectionFailed,
    microphonePermissionDenied,
    cameraPermissionDenied,
    mediaPermissionDenied,
    mediaDeviceUnavailable
};

QString voiceCallErrorCodeName(VoiceCallErrorCode code);
