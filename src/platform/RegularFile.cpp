#include "platform/RegularFile.h"

#include "platform/FileSystemException.h"

#include <QFile>
#include <QFileInfo>

QByteArray RegularFile::read(const QString &path, qint64 maxBytes)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        throw FileSystemException(QStringLiteral("Not a regular file"), path);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemException(QStringLiteral("Cannot open file: ") + file.errorString(), path);
    }
    const QByteArray bytes = maxBytes < 0 ? file.readAll() : file.read(maxBytes);
    if (file.error() != QFileDevice::NoError) {
        throw FileSystemException(QStringLiteral("Cannot read file: ") + file.errorString(), path);
    }
    return bytes;
}
