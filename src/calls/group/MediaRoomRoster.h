#pragma once

#include "calls/group/MediaRoomEvent.h"
#include "calls/group/MediaRoomParticipant.h"

#include "livekit_models.pb.h"
#include "livekit_rtc.pb.h"

#include <QList>
#include <QSet>

#include <optional>

// Who is in the room, as the media server's messages tell: the own participant and the others in
// the order they first appeared. A participant update replaces a participant by its sid unless it
// is older (a lower version) than what is known, and removes it once it says DISCONNECTED; a
// speaker change sets who speaks. Each change reports the events it means.
class MediaRoomRoster
{
public:
    // Everything from a join response; speakers are forgotten.
    void reset(const livekit::JoinResponse &join);
    void clear();

    QList<MediaRoomEvent> apply(const livekit::ParticipantUpdate &update);
    QList<MediaRoomEvent> apply(const livekit::SpeakersChanged &changed);
    // The own microphone track as this client published or muted it, before the server's word on it.
    QList<MediaRoomEvent> setLocalTrack(const livekit::TrackInfo &track);

    std::optional<MediaRoomParticipant> local() const;
    QList<MediaRoomParticipant> remotes() const;

    // A participant is muted when it has no microphone track or that track is muted.
    static bool isMuted(const livekit::ParticipantInfo &participant);

private:
    MediaRoomParticipant _participant(const livekit::ParticipantInfo &info) const;
    QList<MediaRoomEvent> _replace(livekit::ParticipantInfo &known, const livekit::ParticipantInfo &update);

    std::optional<livekit::ParticipantInfo> _local;
    QList<livekit::ParticipantInfo> _remotes;
    QSet<QString> _speaking;
};
