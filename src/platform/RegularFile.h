#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

// Reads files whose path came from elsewhere (a file dialog, a settings file). Only a regular file is
// opened: a pipe would wait for a writer for ever and a device may never end.
class RegularFile
{
public:
    // The file's bytes, or its first maxBytes bytes when maxBytes is not negative. Throws
    // FileSystemException when the path names something other than a regular file or it cannot be read.
    static QByteArray read(const QString &path, qint64 maxBytes = -1);

    // The file opened for reading, for callers that stream it. Throws like read().
    static std::unique_ptr<QFile> open(const QString &path);
};
