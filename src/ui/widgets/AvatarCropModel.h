#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>

// The framing of an avatar crop: where a picture of a given pixel size lies under the square crop
// area, and how gestures move it. Pure functions over immutable values; the picture always covers
// the square, between the scale at which it just covers it and six times that.
namespace AvatarCropModel {

// Display pixels per source pixel, and where the picture's top left corner lies in the square.
struct Frame
{
    double side = 0;
    double scale = 1;
    double minimumScale = 1;
    double maximumScale = 1;
    QPointF offset;

    friend bool operator==(const Frame &, const Frame &) = default;
};

// The centred fit for a square of the given side.
Frame fit(QSize image, double side);
// Whether a square of the new side starts the framing over (it differs by half a pixel or more).
bool needsRefit(const Frame &frame, double side);
// The offset moved back so that the picture covers the square at the frame's scale.
Frame clamped(const Frame &frame, QSize image);
// A gesture that began at `start` with its focal point at `startFocal` now scales by `factor` with
// the focal point at `focal`: the source point under the focal point stays under it.
Frame scaled(const Frame &start, QSize image, QPointF startFocal, QPointF focal, double factor);
// The square of the source the frame shows, in source pixels.
QRectF sourceSquare(const Frame &frame, QSize image);
// The side of the written picture: the source square's, between 256 and 1024.
int outputSide(const Frame &frame);

// One wheel notch scales by this, about the cursor.
inline constexpr double wheelStep = 1.1;

} // namespace AvatarCropModel
