#pragma once

#include <QString>

// How far a room client is in its room.
enum class MediaRoomConnectionState { disconnected, connecting, connected, reconnecting };

// What happens in a room, as the room client reports it.
enum class MediaRoomEventKind {
    roomConnected,
    roomReconnecting,
    roomReconnected,
    // With the reason's text.
    roomDisconnected,
    participantConnected,
    participantDisconnected,
    activeSpeakersChanged,
    trackMuted,
    trackUnmuted,
    participantStateUpdated,
};

struct MediaRoomEvent
{
    MediaRoomEventKind kind;
    // The participant it is about; empty for the room's own events.
    QString participantSid;
    // Why the room disconnected (roomDisconnected only).
    QString reason;

    friend bool operator==(const MediaRoomEvent &, const MediaRoomEvent &) = default;
};
