#pragma once

#include <QString>

// One participant of a group voice room as the room's media reports it.
struct GroupCallMediaParticipantSnapshot
{
    // The participant's account UIN, never empty.
    QString uin;
    bool muted = false;
    bool speaking = false;

    friend bool operator==(const GroupCallMediaParticipantSnapshot &, const GroupCallMediaParticipantSnapshot &) = default;
};
