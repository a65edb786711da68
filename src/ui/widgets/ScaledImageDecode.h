#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Reads a local image file at the pixel size it will be drawn at, never at its full size: the
// decoder scales while decoding (and applies the EXIF orientation), so a large photo costs only
// what the box needs. Thread-safe; meant to run on a worker thread.
namespace ScaledImageDecode {

// The image scaled so that it covers `box` (cropping what overhangs, centred). A null image when the
// file cannot be read or `box` is empty.
QImage cover(const QString &path, QSize box);

} // namespace ScaledImageDecode
