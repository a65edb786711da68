#pragma once

#include <QObject>
#include <QPointer>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

class VideoRenderer;

// Hands a VideoOutput's sink to a video renderer for as long as both are set, and takes it back
// when either changes or this view goes away. Placed inside the VideoOutput:
//     VideoOutput { id: out; VideoRendererView { renderer: r; videoSink: out.videoSink } }
// Other views of the same renderer keep their own sinks.
class VideoRendererView : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // A VideoRenderer; anything else counts as none.
    Q_PROPERTY(QObject *renderer READ renderer WRITE setRenderer NOTIFY rendererChanged)
    Q_PROPERTY(QVideoSink *videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    // Whether the renderer has a stream to show.
    Q_PROPERTY(bool hasSource READ hasSource NOTIFY hasSourceChanged)

public:
    explicit VideoRendererView(QObject *parent = nullptr);
    ~VideoRendererView() override;

    QObject *renderer() const;
    void setRenderer(QObject *renderer);
    QVideoSink *videoSink() const { return _sink; }
    void setVideoSink(QVideoSink *sink);
    bool hasSource() const;

Q_SIGNALS:
    void rendererChanged();
    void videoSinkChanged();
    void hasSourceChanged();

private:
    void _detach();
    void _attach();

    QPointer<VideoRenderer> _renderer;
    QPointer<QVideoSink> _sink;
    QMetaObject::Connection _sourceChanges;
};
