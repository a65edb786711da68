#include "platform/RegularFile.h"

#include "platform/FileSystemException.h"

#include <QFile>
#include <QFileInfo>

std::unique_ptr<QFile> RegularFile::open(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        throw FileSystemException(QStringLiteral("Not a regular file"), path);
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        throw FileSystemException(QStringLiteral("Cannot open file: ") + file->errorString(), path);
    }
    return file;
}

QByteArray RegularFile::read(const QString &path, qint64 maxBytes)
{
    const std::unique_ptr<QFile> file = open(path);
    const QByteArray bytes = maxBytes < 0 ? file->readAll() : file->read(maxBytes);
    if (file->error() != QFileDevice::NoError) {
        throw FileSystemException(QStringLiteral("Cannot read file: ") + file->errorString(), path);
    }
    return bytes;
}
