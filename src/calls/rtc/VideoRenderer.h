#pragma once

#include "platform/Subscription.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>

class RtcMediaStream;

// Shows the video of one stream (its first video track) in a QVideoSink, the one a QML
// VideoOutput gives as its videoSink; shows nothing without a source. Event loop thread only.
class VideoRenderer : public QObject
{
    Q_OBJECT
    // Where frames go; may change at any time (a screen opening or closing).
    Q_PROPERTY(QVideoSink *videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    // Whether a stream with video is attached.
    Q_PROPERTY(bool hasSource READ hasSource NOTIFY hasSourceChanged)
public:
    explicit VideoRenderer(QObject *parent = nullptr);

    // A stream without video counts as none.
    void setSource(const std::shared_ptr<RtcMediaStream> &stream);
    std::shared_ptr<RtcMediaStream> source() const { return _source; }
    bool hasSource() const { return _source != nullptr; }

    QVideoSink *videoSink() const { return _sink; }
    void setVideoSink(QVideoSink *sink);

    quint64 framesRendered() const { return _framesRendered; }
    QSize lastFrameSize() const { return _lastFrameSize; }

Q_SIGNALS:
    void videoSinkChanged();
    void hasSourceChanged();
    void frameRendered();

private:
    void _show(const QVideoFrame &frame);

    std::shared_ptr<RtcMediaStream> _source;
    Subscription _frames;
    QPointer<QVideoSink> _sink;
    quint64 _framesRendered = 0;
    QSize _lastFrameSize;
};
