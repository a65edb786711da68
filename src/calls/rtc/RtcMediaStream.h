#pragma once

#include "calls/rtc/RtcMediaKind.h"

#include <QList>
#include <QString>

#include <memory>

class VideoFrameSource;

// One audio or video track of a stream. Video tracks carry their frames for renderers.
class RtcMediaTrack
{
public:
    RtcMediaTrack(QString id, RtcMediaKind kind, std::shared_ptr<VideoFrameSource> frames = {});
    virtual ~RtcMediaTrack() = default;
    RtcMediaTrack(const RtcMediaTrack &) = delete;
    RtcMediaTrack &operator=(const RtcMediaTrack &) = delete;

    const QString &id() const { return _id; }
    RtcMediaKind kind() const { return _kind; }
    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled);
    // The track's frames; none for audio tracks.
    const std::shared_ptr<VideoFrameSource> &frames() const { return _frames; }

protected:
    virtual void _applyEnabled(bool) {}

private:
    QString _id;
    RtcMediaKind _kind;
    bool _enabled = true;
    std::shared_ptr<VideoFrameSource> _frames;
};

// A group of tracks that play together: the local capture, or what arrives from the other party.
class RtcMediaStream
{
public:
    explicit RtcMediaStream(QString id) : _id(std::move(id)) {}
    virtual ~RtcMediaStream() = default;
    RtcMediaStream(const RtcMediaStream &) = delete;
    RtcMediaStream &operator=(const RtcMediaStream &) = delete;

    const QString &id() const { return _id; }
    const QList<std::shared_ptr<RtcMediaTrack>> &tracks() const { return _tracks; }
    QList<std::shared_ptr<RtcMediaTrack>> audioTracks() const { return _tracksOf(RtcMediaKind::audio); }
    QList<std::shared_ptr<RtcMediaTrack>> videoTracks() const { return _tracksOf(RtcMediaKind::video); }
    void addTrack(std::shared_ptr<RtcMediaTrack> track) { _tracks.append(std::move(track)); }

private:
    QList<std::shared_ptr<RtcMediaTrack>> _tracksOf(RtcMediaKind kind) const;

    QString _id;
    QList<std::shared_ptr<RtcMediaTrack>> _tracks;
};
