/*
 * Keeps a track's enabled flag and hands it on to a virtual hook, and picks a stream's tracks by
 * kind, in the order they were added.
 */
#include "calls/rtc/RtcMediaStream.h"

#include "calls/rtc/VideoFrameSource.h"

RtcMediaTrack::RtcMediaTrack(QString id, RtcMediaKind kind, std::shared_ptr<VideoFrameSource> frames)
    : _id(std::move(id)), _kind(kind), _frames(std::move(frames))
{}

void RtcMediaTrack::setEnabled(bool enabled)
{
    _enabled = enabled;
    // Runs even when the value stays the same.
    _applyEnabled(enabled);
}

QList<std::shared_ptr<RtcMediaTrack>> RtcMediaStream::_tracksOf(RtcMediaKind kind) const
{
    QList<std::shared_ptr<RtcMediaTrack>> matching;
    for (const auto &track : _tracks) {
        if (track->kind() == kind) {
            matching.append(track);
        }
    }
    return matching;
}
