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

// Whether a call in this state is over (rejected, ended, missed).
inline bool isFinishedCallState(ActiveCallState state)
{
    return state == ActiveCallState::rejected || state == ActiveCallState::ended || state == ActiveCallState::missed;
}

// The name of the state as diagnostics write it ("outgoing", ..., "missed").
QString activeCallStateName(ActiveCallState state);

// What a copy of a call changes: a value not given keeps the old one, so none never clears the
// route or the error; the two flags do.
struct ActiveCallChange
{
    VoiceCallTransportState transportState = VoiceCallTransportState::idle;
    std::optional<ActiveCallState> state;
    std::optional<QDateTime> updatedAt;
    std::optional<bool> isMuted;
    std::optional<bool> speakerOn;
    std::optional<bool> hasRemoteAudio;
    std::optional<VoiceCallIceRouteSnapshot> iceRoute;
    std::optional<VoiceCallErrorCode> errorCode;
    std::optional<QString> errorText;
    bool clearIceRoute = false;
    bool clearErrorText = false;
};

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

    // The call's identity (id, conversation, peer, media, direction, ICE servers) never changes.
    ActiveCallSession copyWith(const ActiveCallChange &change) const;

    friend bool operator==(const ActiveCallSession &, const ActiveCallSession &) = default;
};
