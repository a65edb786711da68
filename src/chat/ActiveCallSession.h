#pragma once

#include "calls/VoiceCallErrorCode.h"
#include "calls/VoiceCallIceRouteSnapshot.h"
#include "calls/VoiceCallTransportState.h"
#include "protocol/CallIceServer.h"
#include "protocol/CallMessages.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Where the one active call stands; the call history keeps the position (0 to 6).
enum class ActiveCallState { outgoing, incoming, ringing, active, rejected, ended, missed };

// The one active call of the chat service, as the call screens show it. Immutable.
struct ActiveCallSession
{
    QString callId;
    qint64 conversationId = 0;
    QString peerUin;
    QString peerTitle;
    CallMediaType mediaType = CallMediaType::voice;
    bool isOutgoing = false;
    ActiveCallState state = ActiveCallState::outgoing;
    QDateTime updatedAt;
    VoiceCallTransportState transportState = VoiceCallTransportState::idle;
    bool isMuted = false;
    bool speakerOn = false;
    bool hasRemoteAudio = false;
    QList<CallIceServer> iceServers;
    std::optional<VoiceCallIceRouteSnapshot> iceRoute;
    std::optional<VoiceCallErrorCode> errorCode;
    std::optional<QString> errorText;

    friend bool operator==(const ActiveCallSession &, const ActiveCallSession &) = default;
};
