#include "support/FileModes.h"

#include <QFile>

#include <sys/stat.h>

mode_t fileMode(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

ScopedUmask::ScopedUmask(mode_t mask)
    : _previous(::umask(mask))
{
}

ScopedUmask::~ScopedUmask()
{
    ::umask(_previous);
}
