#pragma once

#include "calls/group/GroupCallMediaConnectionState.h"
#include "calls/group/GroupCallMediaParticipantSnapshot.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// The group voice media of one room at one moment.
struct GroupCallMediaSnapshot
{
    QString roomId;
    GroupCallMediaConnectionState connectionState = GroupCallMediaConnectionState::idle;
    // The local microphone's mute choice.
    bool muted = false;
    bool speakerOn = true;
    // One entry per UIN: the local participant first, then the others in the room client's order.
    QList<GroupCallMediaParticipantSnapshot> participants;
    // The UINs of the participants that speak, in the same order.
    QStringList speakingUins;
    // The last failure's text, or "group_voice_media_unavailable".
    std::optional<QString> error;

    friend bool operator==(const GroupCallMediaSnapshot &, const GroupCallMediaSnapshot &) = default;
};

Q_DECLARE_METATYPE(GroupCallMediaSnapshot)
