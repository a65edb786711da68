#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The guide over the crop square: everything outside the inscribed circle (inset by 6% of the
// side) darkened, the circle outlined in white. It only guides: the whole square is written.
class AvatarCropOverlay : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit AvatarCropOverlay(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
};
