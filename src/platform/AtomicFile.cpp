#include "platform/AtomicFile.h"

#include "platform/FileSystemException.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

std::function<bool(const QString &)> &beforeCommitHook()
{
    static std::function<bool(const QString &)> hook;
    return hook;
}

} // namespace

void AtomicFile::write(const QString &path, const QByteArray &bytes)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) {
        throw FileSystemException(QStringLiteral("Cannot create directory"), dir);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw FileSystemException(QStringLiteral("Cannot open file: ") + file.errorString(), path);
    }
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileSystemException(QStringLiteral("Cannot write file: ") + reason, path);
    }
    if (beforeCommitHook() && !beforeCommitHook()(path)) {
        file.cancelWriting();
        throw FileSystemException(QStringLiteral("Write aborted"), path);
    }
    if (!file.commit()) {
        throw FileSystemException(QStringLiteral("Cannot replace file: ") + file.errorString(), path);
    }
}

void AtomicFile::setBeforeCommitHookForTesting(std::function<bool(const QString &path)> hook)
{
    beforeCommitHook() = std::move(hook);
}
