#include "platform/TextFile.h"

#include "platform/FileSystemException.h"

#include <QFile>
#include <QStringDecoder>

QString TextFile::readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemException(QStringLiteral("Cannot open file: ") + file.errorString(), path);
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw FileSystemException(QStringLiteral("Cannot read file: ") + file.errorString(), path);
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw FileSystemException(QStringLiteral("File is not valid UTF-8 text"), path);
    }
    return text;
}
