#pragma once

#include <QQuickItem>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

// Shows the frames handed to its video sink, scaled to fit and centred, as one opaque texture.
// A remote screen is one large picture redrawn many times a second, often by a software
// renderer: the frame's bytes go to the texture as they are, and a frame shown at its own size
// is sampled without filtering, which keeps each redraw as cheap as the renderer allows.
class RdScreenView : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVideoSink *videoSink READ videoSink CONSTANT)

public:
    explicit RdScreenView(QQuickItem *parent = nullptr);

    QVideoSink *videoSink() { return &_sink; }
    // The part of the item the picture covers; empty without a picture.
    QRectF contentRect() const;

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void _show(const QVideoFrame &frame);

    QVideoSink _sink;
    QVideoFrame _frame;
    QSize _frameSize;
    bool _frameChanged = false;
};
