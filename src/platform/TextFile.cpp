#include "platform/TextFile.h"

#include "platform/FileSystemException.h"
#include "platform/RegularFile.h"

#include <QStringDecoder>

namespace {

QString decodeUtf8(const QByteArray &bytes, const QString &path)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw FileSystemException(QStringLiteral("File is not valid UTF-8 text"), path);
    }
    return text;
}

} // namespace

QString TextFile::readUtf8(const QString &path)
{
    return decodeUtf8(RegularFile::read(path), path);
}

std::optional<QString> TextFile::readUtf8AtMost(const QString &path, qint64 maxBytes)
{
    const QByteArray bytes = RegularFile::read(path, maxBytes + 1);
    if (bytes.size() > maxBytes) {
        return std::nullopt;
    }
    return decodeUtf8(bytes, path);
}
