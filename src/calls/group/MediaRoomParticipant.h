#pragma once

#include <QMap>
#include <QString>

// One participant of a room as the room client knows it now.
struct MediaRoomParticipant
{
    QString sid;
    QString identity;
    QMap<QString, QString> attributes;
    // It has no microphone track, or that track is muted.
    bool muted = true;
    bool speaking = false;

    friend bool operator==(const MediaRoomParticipant &, const MediaRoomParticipant &) = default;
};
