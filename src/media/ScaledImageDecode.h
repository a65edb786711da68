#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QImageReader;

// Reads a picture at the pixel size it will be drawn at, never at its full size when the format
// can scale while decoding: the result covers `box` (scaled down only, never up), upright after
// the EXIF orientation. Qt's allocation limit stays in force, so a huge picture fails instead of
// exhausting memory. Thread-safe; meant to run on a worker thread.
namespace ScaledImageDecode {

// The picture's size as shown (after the EXIF orientation), from its header alone; invalid when
// the header cannot be read.
QSize uprightSize(QImageReader &reader);
QSize uprightFileSize(const QString &path);

// A null image when the data cannot be read. An empty box decodes at the picture's own size.
QImage covering(QImageReader &reader, QSize box);
QImage coveringFile(const QString &path, QSize box);
QImage coveringBytes(const QByteArray &bytes, QSize box);

// The covering picture cut to `box`, centred (what a round avatar or a cropped box shows).
QImage croppedFile(const QString &path, QSize box);

} // namespace ScaledImageDecode
