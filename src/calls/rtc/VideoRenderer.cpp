#include "calls/rtc/VideoRenderer.h"

#include "calls/rtc/RtcMediaStream.h"
#include "calls/rtc/VideoFrameSource.h"

VideoRenderer::VideoRenderer(QObject *parent) : QObject(parent) {}

void VideoRenderer::setSource(const std::shared_ptr<RtcMediaStream> &stream)
{
    const bool had = hasSource();
    _frames.cancel();
    _source.reset();
    if (stream) {
        const auto videoTracks = stream->videoTracks();
        if (!videoTracks.isEmpty() && videoTracks.first()->frames()) {
            _source = stream;
            _frames =
                videoTracks.first()->frames()->subscribe(this, [this](const QVideoFrame &frame) { _show(frame); });
        }
    }
    if (!_source && _sink) {
        _sink->setVideoFrame(QVideoFrame());
    }
    if (had != hasSource()) {
        Q_EMIT hasSourceChanged();
    }
}

void VideoRenderer::setVideoSink(QVideoSink *sink)
{
    if (_sink == sink) {
        return;
    }
    _sink = sink;
    Q_EMIT videoSinkChanged();
}

void VideoRenderer::_show(const QVideoFrame &frame)
{
    ++_framesRendered;
    _lastFrameSize = frame.size();
    if (_sink) {
        _sink->setVideoFrame(frame);
    }
    Q_EMIT frameRendered();
}
