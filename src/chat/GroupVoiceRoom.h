#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// One participant of a group voice room as this device knows it.
struct GroupVoiceRoomParticipant
{
    QString uin;
    QDateTime joinedAt;

    friend bool operator==(const GroupVoiceRoomParticipant &, const GroupVoiceRoomParticipant &) = default;
};

// The one live voice room of a group conversation. Immutable; replaced whole on every change.
struct ActiveGroupVoiceRoom
{
    QString roomId;
    qint64 conversationId = 0;
    QString title;
    // Empty when the room was first learnt from a participant event.
    QString starterUin;
    QDateTime startedAt;
    QDateTime updatedAt;
    int participantCount = 0;
    QMap<QString, GroupVoiceRoomParticipant> participants; // by UIN

    // By join time, then by UIN text.
    QList<GroupVoiceRoomParticipant> sortedParticipants() const;

    friend bool operator==(const ActiveGroupVoiceRoom &, const ActiveGroupVoiceRoom &) = default;
};

// What happened to a group's voice room, kept per conversation for the room's screens.
struct GroupVoiceHistoryEvent
{
    enum Kind { started = 1, joined, left, ended };

    QString roomId;
    qint64 conversationId = 0;
    int kind = started;
    QString actorUin;
    std::optional<QString> participantUin; // none for started and ended
    QDateTime at;
    int participantCount = 0;

    // Two events with the same key are one event heard twice.
    QString key() const;

    friend bool operator==(const GroupVoiceHistoryEvent &, const GroupVoiceHistoryEvent &) = default;
};
