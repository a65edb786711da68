#pragma once

#include "platform/Subscription.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>

class RtcMediaStream;

// Shows the video of one stream (its first video track) in QVideoSinks, the ones QML VideoOutputs
// give as their videoSink; shows nothing without a source. Several views of one stream may be open
// at once (a tab and a page); a sink added later gets the last frame at once rather than staying
// black until the next one. Event loop thread only.
class VideoRenderer : public QObject
{
    Q_OBJECT
    // One sink the owner of this property sets; may change at any time (a screen opening or
    // closing). Sinks added with addSink get the frames as well.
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
    // A sink added twice is held once; a destroyed sink drops out by itself.
    void addSink(QVideoSink *sink);
    void removeSink(QVideoSink *sink);
    // The sinks frames go to, the property's among them.
    QList<QVideoSink *> sinks() const;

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
    QList<QPointer<QVideoSink>> _sinks;
    QVideoFrame _lastFrame;
    quint64 _framesRendered = 0;
    QSize _lastFrameSize;
};
