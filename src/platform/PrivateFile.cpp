#include "platform/PrivateFile.h"

#include "platform/FileSystemException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(const QString &what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

std::function<bool(const QString &)> &beforeCommitHook()
{
    static std::function<bool(const QString &)> hook;
    return hook;
}

// A file in the target's directory, owner-only from creation (mkstemp makes it 0600), already holding
// the bytes and flushed. Removed again unless released.
class StagedFile
{
public:
    StagedFile(const QString &target, QByteArrayView bytes)
        : _target(target)
    {
        const QFileInfo info(target);
        if (!QDir().mkpath(info.absolutePath())) {
            throw FileSystemException(QStringLiteral("Cannot create directory"), info.absolutePath());
        }
        _path = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
        const int fd = ::mkostemp(_path.data(), O_CLOEXEC);
        if (fd < 0) {
            throw FileSystemException(systemError(QStringLiteral("Cannot create file")), target);
        }
        const bool written = _writeAll(fd, bytes) && ::fsync(fd) == 0;
        const int savedErrno = errno;
        ::close(fd);
        if (!written) {
            ::unlink(_path.constData());
            errno = savedErrno;
            throw FileSystemException(systemError(QStringLiteral("Cannot write file")), target);
        }
    }

    ~StagedFile()
    {
        if (!_path.isEmpty()) {
            ::unlink(_path.constData());
        }
    }

    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    const char *path() const { return _path.constData(); }
    void release() { _path.clear(); }

    // Makes the directory entry itself durable, so a crash right after does not lose the new name.
    void syncDirectory() const
    {
        const QByteArray dir = QFile::encodeName(QFileInfo(_target).absolutePath());
        const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }

private:
    static bool _writeAll(int fd, QByteArrayView bytes)
    {
        qsizetype offset = 0;
        while (offset < bytes.size()) {
            const ssize_t written = ::write(fd, bytes.data() + offset, static_cast<size_t>(bytes.size() - offset));
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            offset += written;
        }
        return true;
    }

    QString _target;
    QByteArray _path;
};

} // namespace

void PrivateFile::write(const QString &path, QByteArrayView bytes)
{
    StagedFile staged(path, bytes);
    if (beforeCommitHook() && !beforeCommitHook()(path)) {
        throw FileSystemException(QStringLiteral("Write aborted"), path);
    }
    if (::rename(staged.path(), QFile::encodeName(path).constData()) != 0) {
        throw FileSystemException(systemError(QStringLiteral("Cannot replace file")), path);
    }
    staged.release();
    staged.syncDirectory();
}

bool PrivateFile::createNew(const QString &path, QByteArrayView bytes)
{
    StagedFile staged(path, bytes);
    // link() never replaces an existing name, unlike rename().
    if (::link(staged.path(), QFile::encodeName(path).constData()) != 0) {
        if (errno == EEXIST) {
            return false;
        }
        throw FileSystemException(systemError(QStringLiteral("Cannot create file")), path);
    }
    staged.syncDirectory();
    return true;
}

void PrivateFile::ensureDirectory(const QString &path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        throw FileSystemException(QStringLiteral("Cannot create directory"), info.absolutePath());
    }
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST) {
        throw FileSystemException(systemError(QStringLiteral("Cannot create directory")), path);
    }
    if (!QFileInfo(path).isDir()) {
        throw FileSystemException(QStringLiteral("Not a directory"), path);
    }
    restrictToOwner(path);
}

void PrivateFile::restrictToOwner(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0) {
        if (errno == ENOENT) {
            return;
        }
        throw FileSystemException(systemError(QStringLiteral("Cannot inspect file")), path);
    }
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), info.st_mode & 07700) != 0) {
        throw FileSystemException(systemError(QStringLiteral("Cannot restrict file")), path);
    }
}

void PrivateFile::setBeforeCommitHookForTesting(std::function<bool(const QString &path)> hook)
{
    beforeCommitHook() = std::move(hook);
}
