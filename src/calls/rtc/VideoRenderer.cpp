/*
 * Passes the frames of one subscription on to a changing set of sinks. The last frame is
 * remembered for sinks that join later and is cleared once no source is left. Sinks are held
 * weakly, so destroyed ones are skipped when frames go out and pruned at the next removal.
 */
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
    // Switching straight to another stream with video skips this, so the sinks keep the old
    // picture until the first new frame.
    if (!_source) {
        _lastFrame = QVideoFrame();
        for (QVideoSink *sink : sinks()) {
            sink->setVideoFrame(QVideoFrame());
        }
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
    // This also takes out a sink that was added separately through addSink, if it is the
    // property's old one.
    removeSink(_sink);
    _sink = sink;
    addSink(sink);
    Q_EMIT videoSinkChanged();
}

void VideoRenderer::addSink(QVideoSink *sink)
{
    if (!sink || sinks().contains(sink)) {
        return;
    }
    _sinks.append(sink);
    if (_lastFrame.isValid()) {
        sink->setVideoFrame(_lastFrame);
    }
}

void VideoRenderer::removeSink(QVideoSink *sink)
{
    // With null, this only prunes the entries of destroyed sinks.
    _sinks.removeIf([sink](const QPointer<QVideoSink> &held) { return !held || held == sink; });
}

QList<QVideoSink *> VideoRenderer::sinks() const
{
    QList<QVideoSink *> alive;
    for (const QPointer<QVideoSink> &sink : _sinks) {
        if (sink) {
            alive.append(sink);
        }
    }
    return alive;
}

void VideoRenderer::_show(const QVideoFrame &frame)
{
    ++_framesRendered;
    _lastFrameSize = frame.size();
    _lastFrame = frame;
    for (QVideoSink *sink : sinks()) {
        sink->setVideoFrame(frame);
    }
    Q_EMIT frameRendered();
}
