/*
 * Works out the target size from the file's header, has the reader decode straight to that size,
 * then cuts the centred box out of the result.
 */
#include "ui/widgets/ScaledImageDecode.h"

#include <QImageIOHandler>
#include <QImageReader>

#include <cmath>

QImage ScaledImageDecode::cover(const QString &path, QSize box)
{
    if (box.isEmpty()) {
        return {};
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize source = reader.size();
    if (!source.isValid() || source.isEmpty()) {
        return {};
    }
    // The header size is before orientation: a quarter turn swaps the sides.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) {
        source.transpose();
    }
    // The larger ratio makes both sides reach the box, and the cap at 1 keeps a small picture from
    // being enlarged. A 4096x2048 photo for a 256x256 box: max(0.0625, 0.125) gives 512x256.
    const double scale = std::max(double(box.width()) / source.width(), double(box.height()) / source.height());
    QSize scaled(std::max(1, int(std::ceil(source.width() * std::min(scale, 1.0)))),
                 std::max(1, int(std::ceil(source.height() * std::min(scale, 1.0)))));
    // The reader scales before it rotates, so the upright size is turned back for it.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) {
        reader.setScaledSize(scaled.transposed());
    } else {
        reader.setScaledSize(scaled);
    }
    const QImage decoded = reader.read();
    if (decoded.isNull()) {
        return {};
    }
    // A picture smaller than the box comes back whole.
    const QSize crop = box.boundedTo(decoded.size());
    return decoded.copy((decoded.width() - crop.width()) / 2, (decoded.height() - crop.height()) / 2, crop.width(),
                        crop.height());
}
