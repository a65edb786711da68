#pragma once

#include <QString>

#include <optional>

// How far the call media engine has come with the current call.
enum class VoiceCallTransportState { idle, preparing, waitingRemote, connecting, connected, failed };

// Why the call media engine gave up.
enum class VoiceCallErrorCode {
    microphonePermissionDenied,
    cameraPermissionDenied,
    mediaPermissionDenied,
    mediaDeviceUnavailable,
    connectionFailed,
};

// The candidate pair a call's media took.
struct VoiceCallIceRouteSnapshot
{
    std::optional<QString> pairId;
    std::optional<QString> localCandidateType;
    std::optional<QString> remoteCandidateType;
    std::optional<QString> protocol;
    std::optional<QString> relayProtocol;
    std::optional<QString> networkType;

    friend bool operator==(const VoiceCallIceRouteSnapshot &, const VoiceCallIceRouteSnapshot &) = default;
};

// The call media engine's report on its call, copied into the active call.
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
