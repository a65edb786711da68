#include "ui/remote/RdScreenView.h"

#include <QImage>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <cmath>

namespace {

// The frame as an image over its own mapped bytes, or a converted copy when its format is not
// one a texture takes as it is. The image keeps the frame mapped for as long as it lives.
QImage imageOf(const QVideoFrame &frame)
{
    QImage::Format format = QImage::Format_Invalid;
    switch (frame.pixelFormat()) {
    case QVideoFrameFormat::Format_RGBA8888:
    case QVideoFrameFormat::Format_RGBX8888:
        // Drawn opaque, so premultiplied or not makes no difference; this is the layout the
        // scene graph uploads without converting it first.
        format = QImage::Format_RGBA8888_Premultiplied;
        break;
    case QVideoFrameFormat::Format_BGRA8888:
    case QVideoFrameFormat::Format_BGRX8888:
        format = QImage::Format_ARGB32_Premultiplied;
        break;
    default:
        return frame.toImage();
    }
    auto *mapped = new QVideoFrame(frame);
    if (!mapped->map(QVideoFrame::ReadOnly)) {
        delete mapped;
        return {};
    }
    return QImage(
        mapped->bits(0), mapped->width(), mapped->height(), mapped->bytesPerLine(0), format,
        [](void *held) {
            auto *heldFrame = static_cast<QVideoFrame *>(held);
            heldFrame->unmap();
            delete heldFrame;
        },
        mapped);
}

} // namespace

RdScreenView::RdScreenView(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    connect(&_sink, &QVideoSink::videoFrameChanged, this, &RdScreenView::_show);
}

QRectF RdScreenView::contentRect() const
{
    if (_frameSize.isEmpty() || width() <= 0 || height() <= 0) {
        return {};
    }
    const QSizeF fitted = QSizeF(_frameSize).scaled(size(), Qt::KeepAspectRatio);
    // Whole pixels, so that a frame shown at its own size lands exactly on the screen's pixels.
    const QSizeF whole(std::round(fitted.width()), std::round(fitted.height()));
    return QRectF(QPointF(std::round((width() - whole.width()) / 2), std::round((height() - whole.height()) / 2)),
                  whole);
}

void RdScreenView::_show(const QVideoFrame &frame)
{
    _frame = frame;
    _frameSize = frame.isValid() ? frame.size() : QSize();
    _frameChanged = true;
    update();
}

void RdScreenView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        update();
    }
}

QSGNode *RdScreenView::updatePaintNode(QSGNode *node, UpdatePaintNodeData *)
{
    const QRectF target = contentRect();
    if (!_frame.isValid() || target.isEmpty()) {
        delete node;
        return nullptr;
    }
    auto *image = static_cast<QSGImageNode *>(node);
    if (!image) {
        image = window()->createImageNode();
        image->setOwnsTexture(true);
        _frameChanged = true;
    }
    if (_frameChanged) {
        _frameChanged = false;
        const QImage picture = imageOf(_frame);
        if (picture.isNull()) {
            delete image;
            return nullptr;
        }
        image->setTexture(window()->createTextureFromImage(picture, QQuickWindow::TextureIsOpaque));
    }
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const bool ownSize = std::abs(target.width() * ratio - _frameSize.width()) < 0.5
        && std::abs(target.height() * ratio - _frameSize.height()) < 0.5;
    image->setFiltering(ownSize ? QSGTexture::Nearest : QSGTexture::Linear);
    image->setRect(target);
    return image;
}
