/*
 * Draws the view model's image at the position and scale of its current frame, and repaints
 * whenever the model reports a change.
 */
#include "AvatarCropPicture.h"

#include <QPainter>

AvatarCropPicture::AvatarCropPicture(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setFillColor(Qt::black);
}

void AvatarCropPicture::setModel(AvatarCropViewModel *model)
{
    // Dropping the old connections first keeps a replaced model from repainting this item, and
    // setting the same model twice from connecting it twice.
    if (_model) {
        disconnect(_model, nullptr, this, nullptr);
    }
    _model = model;
    if (model) {
        connect(model, &AvatarCropViewModel::frameChanged, this, [this] { update(); });
        // The loaded image is announced by changed(), not by frameChanged(), so both signals are
        // needed.
        connect(model, &AvatarCropViewModel::changed, this, [this] { update(); });
    }
    Q_EMIT modelChanged();
    update();
}

void AvatarCropPicture::paint(QPainter *painter)
{
    // The QPointer turns null if the model is destroyed; then, or before the image is loaded, only
    // the black fill shows.
    if (!_model || _model->image().isNull()) {
        return;
    }
    const AvatarCropModel::Frame &frame = _model->frame();
    const QImage &image = _model->image();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(frame.offset, QSizeF(image.size()) * frame.scale), image);
}
