#pragma once

#include <QString>

// Whole text files read as UTF-8.
class TextFile
{
public:
    // The file's text (a leading byte order mark dropped). Throws FileSystemException when the file
    // cannot be read or is not valid UTF-8.
    static QString readUtf8(const QString &path);
};
