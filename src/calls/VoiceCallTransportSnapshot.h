#pragma once

#include "calls/VoiceCallErrorCode.h"
#include "calls/VoiceCallIceRouteSnapshot.h"
#include "calls/VoiceCallTransportState.h"

#include <QString>

#include <optional>

// What the call media engine reports about the current call. The error fields are set only on
// failure reports.
struct VoiceCallTransportSnapshot
{
    QString callId;
    VoiceCallTransportState state = VoiceCallTransportState::idle;
    bool isMuted = false;
    bool speakerOn = false;
    bool hasRemoteAudio = false;
    bool hasRemoteVideo = false;
    std::optional<VoiceCallIceRouteSnapshot> iceRoute;
    std::optional<VoiceCallErrorCode> errorCode;
    std::optional<QString> errorText;

    friend bool operator==(const VoiceCallTransportSnapshot &, const VoiceCallTransportSnapshot &) = default;
};
