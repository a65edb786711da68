/*
 * Keeps the local participant, the remote ones and the set of speaking sids in step with the
 * server's messages, and returns each change as events. reset() fills the state from a join
 * response without reporting any; the apply() overloads and setLocalTrack() then change it step by
 * step, with _replace() deciding which events a changed participant means. Readers get copies from
 * _participant(), which joins the stored message with the speaking set.
 */
#include "calls/group/MediaRoomRoster.h"

bool MediaRoomRoster::isMuted(const livekit::ParticipantInfo &participant)
{
    // The first microphone track decides. A participant with only a camera track falls through the
    // loop and counts as muted.
    for (const livekit::TrackInfo &track : participant.tracks()) {
        if (track.source() == livekit::MICROPHONE) {
            return track.muted();
        }
    }
    return true;
}

void MediaRoomRoster::reset(const livekit::JoinResponse &join)
{
    clear();
    // Set before the loop, whose filter reads _local to keep the own sid out of the remotes.
    _local = join.participant();
    for (const livekit::ParticipantInfo &other : join.other_participants()) {
        if (other.state() != livekit::ParticipantInfo::DISCONNECTED && other.sid() != _local->sid()) {
            _remotes.append(other);
        }
    }
}

void MediaRoomRoster::clear()
{
    _local.reset();
    _remotes.clear();
    _speaking.clear();
}

QList<MediaRoomEvent> MediaRoomRoster::_replace(livekit::ParticipantInfo &known, const livekit::ParticipantInfo &update)
{
    const QString sid = QString::fromStdString(update.sid());
    // Both comparisons need the old message, so they run before known is overwritten.
    const bool muteChanged = isMuted(known) != isMuted(update);
    const bool stateChanged = known.state() != update.state();
    known = update;
    QList<MediaRoomEvent> events;
    // Unmuted to muted in the same state gives trackMuted alone, a mute and a state change
    // together give both events, and an update with neither still gives participantStateUpdated.
    if (muteChanged) {
        events.append({isMuted(update) ? MediaRoomEventKind::trackMuted : MediaRoomEventKind::trackUnmuted, sid, {}});
    }
    // Besides its state, a participant's attributes, name or tracks may have changed what it shows.
    if (stateChanged || !muteChanged) {
        events.append({MediaRoomEventKind::participantStateUpdated, sid, {}});
    }
    return events;
}

QList<MediaRoomEvent> MediaRoomRoster::apply(const livekit::ParticipantUpdate &update)
{
    QList<MediaRoomEvent> events;
    for (const livekit::ParticipantInfo &info : update.participants()) {
        const QString sid = QString::fromStdString(info.sid());
        const bool gone = info.state() == livekit::ParticipantInfo::DISCONNECTED;
        if (_local && _local->sid() == info.sid()) {
            // An equal version is accepted: with 5 known, 5 and 6 apply and 4 is dropped.
            // DISCONNECTED is ignored for the own participant, so _local stays until clear() or
            // reset().
            if (info.version() >= _local->version() && !gone) {
                events += _replace(*_local, info);
            }
            continue;
        }
        const auto known = std::find_if(_remotes.begin(), _remotes.end(),
                                        [&info](const livekit::ParticipantInfo &p) { return p.sid() == info.sid(); });
        if (known == _remotes.end()) {
            if (!gone) {
                _remotes.append(info);
                events.append({MediaRoomEventKind::participantConnected, sid, {}});
            }
        } else if (info.version() < known->version()) {
            // This comes before the check for gone, so an outdated DISCONNECTED removes nobody.
            continue;
        } else if (gone) {
            _remotes.erase(known);
            _speaking.remove(sid);
            events.append({MediaRoomEventKind::participantDisconnected, sid, {}});
        } else {
            events += _replace(*known, info);
        }
    }
    return events;
}

QList<MediaRoomEvent> MediaRoomRoster::apply(const livekit::SpeakersChanged &changed)
{
    const QSet<QString> before = _speaking;
    for (const livekit::SpeakerInfo &speaker : changed.speakers()) {
        if (speaker.active()) {
            _speaking.insert(QString::fromStdString(speaker.sid()));
        } else {
            _speaking.remove(QString::fromStdString(speaker.sid()));
        }
    }
    // The message is a delta: sids it leaves out keep their state. With A speaking, "A active"
    // changes nothing and gives no event, while "A inactive, B active" gives one.
    if (_speaking == before) {
        return {};
    }
    return {{MediaRoomEventKind::activeSpeakersChanged, {}, {}}};
}

QList<MediaRoomEvent> MediaRoomRoster::setLocalTrack(const livekit::TrackInfo &track)
{
    if (!_local) {
        return {};
    }
    // Edited as a copy, because _replace() must see the old and the new tracks to notice a mute
    // change. The version stays as it was, so a server update of the same version still replaces
    // this.
    livekit::ParticipantInfo changed = *_local;
    auto *tracks = changed.mutable_tracks();
    const auto same = std::find_if(tracks->begin(), tracks->end(),
                                   [&track](const livekit::TrackInfo &t) { return t.sid() == track.sid(); });
    if (same != tracks->end()) {
        *same = track;
    } else {
        *tracks->Add() = track;
    }
    return _replace(*_local, changed);
}

MediaRoomParticipant MediaRoomRoster::_participant(const livekit::ParticipantInfo &info) const
{
    MediaRoomParticipant participant;
    participant.sid = QString::fromStdString(info.sid());
    participant.identity = QString::fromStdString(info.identity());
    for (const auto &[key, value] : info.attributes()) {
        participant.attributes.insert(QString::fromStdString(key), QString::fromStdString(value));
    }
    participant.muted = isMuted(info);
    participant.speaking = _speaking.contains(participant.sid);
    return participant;
}

std::optional<MediaRoomParticipant> MediaRoomRoster::local() const
{
    return _local ? std::optional(_participant(*_local)) : std::nullopt;
}

QList<MediaRoomParticipant> MediaRoomRoster::remotes() const
{
    QList<MediaRoomParticipant> participants;
    for (const livekit::ParticipantInfo &info : _remotes) {
        participants.append(_participant(info));
    }
    return participants;
}
