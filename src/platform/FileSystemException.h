#pragma once

#include "platform/TalvoError.h"

// A file or directory operation failed; the message names the path and the reason.
class FileSystemException : public TalvoError
{
public:
    FileSystemException(const QString &message, const QString &path)
        : TalvoError(message + QStringLiteral(", path = '") + path + QLatin1Char('\'')), _path(path) {}

    const QString &path() const { return _path; }

private:
    QString _path;
};
