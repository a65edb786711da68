/*
 * Writes bytes to a temporary file next to the target and gives it the final name at the end. The
 * constructor opens the file, write() and copyFrom() append to it and add to one byte count, and
 * commit() flushes, closes and renames. A step that fails throws with the final path, and the
 * temporary file stays marked for removal until the rename has succeeded.
 */
#include "media/CacheFileWriter.h"

#include "platform/FileSystemException.h"

#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace {

const QString partialPrefix = QStringLiteral(".partial-");

// Goes through UTF-16 so that names outside ASCII survive on Windows, where a narrow string would
// be read in the current code page.
std::filesystem::path nativePath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

} // namespace

// Sharing the target's directory keeps the rename within one file system. QTemporaryFile replaces
// the six X's, so two writers of the same target get different files.
CacheFileWriter::CacheFileWriter(QString finalPath)
    : _finalPath(std::move(finalPath)),
      _file(std::make_unique<QTemporaryFile>(QFileInfo(_finalPath).absolutePath() + QLatin1Char('/') + partialPrefix
                                             + QStringLiteral("XXXXXX")))
{
    if (!_file->open()) {
        throw FileSystemException(QStringLiteral("Cannot create a cache file: ") + _file->errorString(), _finalPath);
    }
}

// Defined here because unique_ptr needs the complete QTemporaryFile to delete it, and the header
// only declares that type.
CacheFileWriter::~CacheFileWriter() = default;

void CacheFileWriter::write(const QByteArray &bytes)
{
    if (_file->write(bytes) != bytes.size()) {
        throw FileSystemException(QStringLiteral("Cannot write a cache file: ") + _file->errorString(), _finalPath);
    }
    _size += bytes.size();
}

void CacheFileWriter::copyFrom(QIODevice &source)
{
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 got = source.read(buffer.data(), buffer.size());
        if (got < 0) {
            throw FileSystemException(QStringLiteral("Cannot read: ") + source.errorString(), _finalPath);
        }
        if (got == 0) {
            break;
        }
        if (_file->write(buffer.constData(), got) != got) {
            throw FileSystemException(QStringLiteral("Cannot write a cache file: ") + _file->errorString(), _finalPath);
        }
        _size += got;
    }
}

QString CacheFileWriter::commit()
{
    // Buffered bytes may fail only now, on a full disk for example, so this is checked before the
    // rename can replace a good file.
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
    // The file now belongs to the cache. Any earlier and a failed rename would leave the temporary
    // file behind.
    _file->setAutoRemove(false);
    return _finalPath;
}

bool CacheFileWriter::isPartialName(const QString &fileName)
{
    return fileName.startsWith(partialPrefix);
}
