#pragma once

#include <QString>

#include <sys/types.h>

// The permission bits of a path as the file system has them, not following a link; 0 when missing.
mode_t fileMode(const QString &path);

// Sets the process umask for one scope: an open umask (0) shows whether a file or directory is made
// private on purpose rather than by the usual 022 or 077 mask.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    mode_t _previous;
};
