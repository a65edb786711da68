/*
 * Computes how a picture lies under the square crop area and which part of it is cut out. fit()
 * makes the first frame, scaled() derives later ones from a gesture's start and passes them
 * through clamped(), and sourceSquare() and outputSide() turn the final frame into source and
 * output pixels.
 */
#include "AvatarCropModel.h"

#include <algorithm>
#include <cmath>

namespace AvatarCropModel {

namespace {

constexpr double zoomRange = 6;
constexpr double refitThreshold = 0.5;
constexpr int smallestOutput = 256;
constexpr int largestOutput = 1024;

} // namespace

// The larger ratio wins so that both dimensions cover the square: 4000 x 3000 in a side of 300
// gives max(0.075, 0.1) = 0.1, a maximum of 0.6 and an offset of (-50, 0).
Frame fit(QSize image, double side)
{
    Frame frame;
    frame.side = side;
    // An empty picture or side keeps the default scale of 1, so later divisions by the scale stay
    // defined.
    if (image.isEmpty() || side <= 0) {
        return frame;
    }
    frame.minimumScale = std::max(side / image.width(), side / image.height());
    frame.maximumScale = zoomRange * frame.minimumScale;
    frame.scale = frame.minimumScale;
    frame.offset = QPointF((side - image.width() * frame.scale) / 2, (side - image.height() * frame.scale) / 2);
    return frame;
}

bool needsRefit(const Frame &frame, double side)
{
    return std::abs(frame.side - side) >= refitThreshold;
}

// At scale 0.1 that picture is 400 wide, so x may run from -100 to 0. The min() with 0 keeps the
// bounds of std::clamp in order if rounding makes the picture slightly too small.
Frame clamped(const Frame &frame, QSize image)
{
    Frame result = frame;
    const double left = frame.side - image.width() * frame.scale;
    const double top = frame.side - image.height() * frame.scale;
    result.offset = QPointF(std::clamp(frame.offset.x(), std::min(left, 0.0), 0.0),
                            std::clamp(frame.offset.y(), std::min(top, 0.0), 0.0));
    return result;
}

Frame scaled(const Frame &start, QSize image, QPointF startFocal, QPointF focal, double factor)
{
    Frame result = start;
    result.scale = std::clamp(start.scale * factor, start.minimumScale, start.maximumScale);
    // Finds the source point under the starting focal point, then places it under the current one.
    // From the frame above, factor 2 about (150, 150) holds source point (2000, 1500) and gives
    // the offset (-250, -150).
    result.offset = focal - (startFocal - start.offset) / start.scale * result.scale;
    return clamped(result, image);
}

QRectF sourceSquare(const Frame &frame, QSize image)
{
    const double side = frame.side / frame.scale;
    const double left = std::clamp(-frame.offset.x() / frame.scale, 0.0, std::max(0.0, image.width() - side));
    const double top = std::clamp(-frame.offset.y() / frame.scale, 0.0, std::max(0.0, image.height() - side));
    return QRectF(left, top, side, side);
}

int outputSide(const Frame &frame)
{
    // A source square of 1500 pixels is written at 1024, one of 500 stays 500, and one of 100 is
    // enlarged to 256.
    return std::clamp(int(std::lround(frame.side / frame.scale)), smallestOutput, largestOutput);
}

} // namespace AvatarCropModel
