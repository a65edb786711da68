#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QIODevice;
class QTemporaryFile;

// Writes one media cache file under a temporary name beside it and renames it into place only once
// it is whole, so that a broken transfer never leaves a file that a lookup could serve. Destroyed
// before commit(), it removes what it wrote.
class CacheFileWriter
{
public:
    // Throws FileSystemException when the temporary file cannot be made.
    explicit CacheFileWriter(QString finalPath);
    ~CacheFileWriter();
    CacheFileWriter(const CacheFileWriter &) = delete;
    CacheFileWriter &operator=(const CacheFileWriter &) = delete;

    void write(const QByteArray &bytes);
    // Copies the rest of the device, piece by piece.
    void copyFrom(QIODevice &source);
    qint64 size() const { return _size; }
    // Flushes and renames the file into place, replacing an earlier one; returns the final path.
    QString commit();

    // Names of files still being written, which lookups pass over.
    static bool isPartialName(const QString &fileName);

private:
    QString _finalPath;
    std::unique_ptr<QTemporaryFile> _file;
    qint64 _size = 0;
};
