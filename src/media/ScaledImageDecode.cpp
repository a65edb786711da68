#include "media/ScaledImageDecode.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>

#include <algorithm>
#include <cmath>

QSize ScaledImageDecode::uprightSize(QImageReader &reader)
{
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        return {};
    }
    // The header size is before orientation: a quarter turn swaps the sides.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) {
        size.transpose();
    }
    return size;
}

QSize ScaledImageDecode::uprightFileSize(const QString &path)
{
    QImageReader reader(path);
    return uprightSize(reader);
}

QImage ScaledImageDecode::covering(QImageReader &reader, QSize box)
{
    const QSize source = uprightSize(reader);
    if (!source.isValid()) {
        return {};
    }
    const bool quarterTurn = reader.transformation() & QImageIOHandler::TransformationRotate90;
    if (!box.isEmpty()) {
        const double scale =
            std::min(1.0, std::max(double(box.width()) / source.width(), double(box.height()) / source.height()));
        const QSize scaled(std::max(1, int(std::ceil(source.width() * scale))),
                           std::max(1, int(std::ceil(source.height() * scale))));
        reader.setScaledSize(quarterTurn ? scaled.transposed() : scaled);
    }
    return reader.read();
}

QImage ScaledImageDecode::coveringFile(const QString &path, QSize box)
{
    QImageReader reader(path);
    return covering(reader, box);
}

QImage ScaledImageDecode::coveringBytes(const QByteArray &bytes, QSize box)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return covering(reader, box);
}

QImage ScaledImageDecode::croppedFile(const QString &path, QSize box)
{
    if (box.isEmpty()) {
        return {};
    }
    const QImage decoded = coveringFile(path, box);
    if (decoded.isNull()) {
        return {};
    }
    const QSize crop = box.boundedTo(decoded.size());
    return decoded.copy((decoded.width() - crop.width()) / 2, (decoded.height() - crop.height()) / 2, crop.width(),
                        crop.height());
}
