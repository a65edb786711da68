#pragma once

#include <QString>

#include <optional>

// Whole text files read as UTF-8; only regular files are opened (see RegularFile).
class TextFile
{
public:
    // The file's text (a leading byte order mark dropped). Throws FileSystemException when the file
    // cannot be read or is not valid UTF-8.
    static QString readUtf8(const QString &path);

    // As readUtf8, but reads no more than maxBytes + 1 bytes, whatever size the file system states
    // (a device or a file of /proc states none): none when the file holds more than maxBytes.
    static std::optional<QString> readUtf8AtMost(const QString &path, qint64 maxBytes);
};
