#include "services/CacheFileWriter.h"

#include "platform/FileSystemException.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace {

const QString partialPrefix = QStringLiteral(".partial-");

std::filesystem::path nativePath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

} // namespace

CacheFileWriter::CacheFileWriter(QString finalPath)
    : _finalPath(std::move(finalPath)),
      _file(std::make_unique<QTemporaryFile>(QFileInfo(_finalPath).absolutePath() + QLatin1Char('/') + partialPrefix
                                             + QStringLiteral("XXXXXX")))
{
    if (!_file->open()) {
        throw FileSystemException(QStringLiteral("Cannot create a cache file: ") + _file->errorString(), _finalPath);
    }
}

CacheFileWriter::~CacheFileWriter() = default;

void CacheFileWriter::write(const QByteArray &bytes)
{
    // Straight to the file: a download's memory stays at one piece, whatever the file's size.
    if (_file->write(bytes) != bytes.size() || !_file->flush()) {
        throw FileSystemException(QStringLiteral("Cannot write a cache file: ") + _file->errorString(), _finalPath);
    }
    _size += bytes.size();
}

void CacheFileWriter::copyFrom(QIODevice &source)
{
    for (;;) {
        const QByteArray piece = source.read(1 << 20);
        if (piece.isEmpty()) {
            break;
        }
        write(piece);
    }
}

QString CacheFileWriter::commit()
{
    if (!_file->flush()) {
        throw FileSystemException(QStringLiteral("Cannot write a cache file: ") + _file->errorString(), _finalPath);
    }
    const QString temporaryPath = _file->fileName();
    _file->close();
    std::error_code error;
    // Replaces an earlier file in one step, also on Windows (unlike QFile::rename).
    std::filesystem::rename(nativePath(temporaryPath), nativePath(_finalPath), error);
    if (error) {
        throw FileSystemException(QStringLiteral("Cannot move a cache file into place: ")
                                      + QString::fromStdString(error.message()),
                                  _finalPath);
    }
    _file->setAutoRemove(false);
    return _finalPath;
}

bool CacheFileWriter::isPartialName(const QString &fileName)
{
    return fileName.startsWith(partialPrefix);
}
