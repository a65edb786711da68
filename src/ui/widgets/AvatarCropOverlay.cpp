/*
 * Paints a translucent shade with a round hole over the whole item, then outlines the hole.
 */
#include "AvatarCropOverlay.h"

#include <QPainter>
#include <QPainterPath>

AvatarCropOverlay::AvatarCropOverlay(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void AvatarCropOverlay::paint(QPainter *painter)
{
    const QRectF square(0, 0, width(), height());
    // A width of 300 gives an inset of 18 and a circle 264 across.
    const double inset = 0.06 * width();
    const QRectF circle = square.adjusted(inset, inset, -inset, -inset);
    QPainterPath outside;
    // With the odd-even rule the circle, lying inside both shapes, counts twice and stays
    // unfilled; only the area around it is shaded.
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(square);
    outside.addEllipse(circle);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(outside, QColor(0, 0, 0, 0x88));
    painter->setPen(QPen(Qt::white, 2));
    painter->drawEllipse(circle);
}
