#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Where the group voice media client stands with its room.
enum class GroupCallMediaConnectionState { idle, connecting, connected, reconnecting, disconnecting, failed };

// One participant of the media room, as the media server reports it.
struct GroupCallMediaParticipant
{
    bool isMuted = false;
    bool isSpeaking = false;

    friend bool operator==(const GroupCallMediaParticipant &, const GroupCallMediaParticipant &) = default;
};

// The media state of one group voice room.
struct GroupCallMediaSnapshot
{
    QString roomId;
    GroupCallMediaConnectionState state = GroupCallMediaConnectionState::idle;
    bool isMuted = false;
    bool speakerOn = true;
    QMap<QString, GroupCallMediaParticipant> participantsByUin;
    QStringList speakingUins;
    QString errorText;

    friend bool operator==(const GroupCallMediaSnapshot &, const GroupCallMediaSnapshot &) = default;
};
