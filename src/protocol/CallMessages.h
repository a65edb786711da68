#pragma once

#include "protocol/TlvMap.h"

#include <QDateTime>
#include <QString>

#include <optional>

// What a call carries.
enum class CallMediaType : quint8 { voice = 1, video, remoteDesktop };

// What one side of a call does to it.
enum class CallAction : quint8 { accept = 1, reject, hangUp };

// What a call signal holds: a session description (offer or answer) or an ICE candidate.
enum class CallSignalType : quint8 { offer = 1, answer, iceCandidate };

// What one call signal carries: an offer or answer its session description, an ICE candidate
// the candidate line with its media section id and line index.
struct CallSignalPayload
{
    std::optional<QString> sdp;
    std::optional<QString> candidate;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;
};

// A call the server has started for the user.
struct CallStartResult
{
    QString callId;
    qint64 conversationId = 0;
    qint64 peerUin = 0;
    CallMediaType mediaType = CallMediaType::voice;
    QDateTime startedAt;

    static CallStartResult fromTlv(const TlvMap &fields);

    friend bool operator==(const CallStartResult &, const CallStartResult &) = default;
};

// The server's time of an accepted, rejected or hung-up call.
struct CallActionResult
{
    QDateTime at;

    static CallActionResult fromTlv(const TlvMap &fields);

    friend bool operator==(const CallActionResult &, const CallActionResult &) = default;
};

// The server has taken a call signal to relay it.
struct CallSignalResult
{
    static CallSignalResult fromTlv(const TlvMap &fields);

    friend bool operator==(const CallSignalResult &, const CallSignalResult &) = default;
};

// Where and with what token the media of a group voice room are reached.
struct GroupCallMediaAccess
{
    QString roomId;
    QString url;
    QString token;

    // Present only when the reply carries all four media tags (7 to 10); a partial set is no error.
    static std::optional<GroupCallMediaAccess> fromReply(const TlvMap &fields, const QString &roomId);

    friend bool operator==(const GroupCallMediaAccess &, const GroupCallMediaAccess &) = default;
};

// A group voice room the user has created.
struct GroupCallRoomResult
{
    QString roomId;
    qint64 conversationId = 0;
    QString title;
    QDateTime startedAt;
    int participantCount = 0;
    std::optional<GroupCallMediaAccess> mediaAccess;

    static GroupCallRoomResult fromTlv(const TlvMap &fields);

    friend bool operator==(const GroupCallRoomResult &, const GroupCallRoomResult &) = default;
};

// A group voice room after the user joined, left or ended it.
struct GroupCallParticipantResult
{
    QString roomId;
    qint64 conversationId = 0;
    int participantCount = 0;
    QDateTime at;
    std::optional<GroupCallMediaAccess> mediaAccess; // only a join carries one

    static GroupCallParticipantResult fromTlv(const TlvMap &fields, bool withMediaAccess);

    friend bool operator==(const GroupCallParticipantResult &, const GroupCallParticipantResult &) = default;
};
