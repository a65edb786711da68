#include "remote/RdClipboardFiles.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/StateError.h"
#include "remote/DesktopClipboardService.h"
#include "remote/RdFileChannel.h"
#include "remote/RdFileTransfers.h"
#include "remote/RemoteDesktopFileSystemHelper.h"

#include <QJsonArray>

namespace {

void requireAlive(const std::shared_ptr<bool> &alive)
{
    if (!*alive) {
        throw StateError(QStringLiteral("Remote desktop session is not available."));
    }
}

} // namespace

RdClipboardFiles::~RdClipboardFiles()
{
    *_alive = false;
}

QStringList RdClipboardFiles::distinctPaths(const QJsonValue &paths)
{
    QStringList texts;
    for (const QJsonValue &item : paths.toArray()) {
        if (item.isString()) {
            texts.append(item.toString());
        }
    }
    return distinctPaths(texts);
}

QStringList RdClipboardFiles::distinctPaths(const QStringList &paths)
{
    QStringList distinct;
    for (const QString &path : paths) {
        const QString trimmed = path.trimmed();
        if (!trimmed.isEmpty() && !distinct.contains(trimmed)) {
            distinct.append(trimmed);
        }
    }
    return distinct;
}

RdFileEntry RdClipboardFiles::preferredRoot(const QList<RdFileEntry> &roots)
{
    for (const QString &preferred :
         {QStringLiteral("Downloads"), QStringLiteral("Documents"), QStringLiteral("Desktop"), QStringLiteral("Home")}) {
        for (const RdFileEntry &root : roots) {
            if (root.isDirectory && root.name.compare(preferred, Qt::CaseInsensitive) == 0) {
                return root;
            }
        }
    }
    for (const RdFileEntry &root : roots) {
        if (root.isDirectory) {
            return root;
        }
    }
    throw StateError(QStringLiteral("No remote clipboard target root is available."));
}

QCoro::Task<> RdClipboardFiles::syncToRemote(QStringList paths)
{
    const QStringList files = distinctPaths(paths);
    if (files.isEmpty()) {
        co_return;
    }
    const auto alive = _alive;
    const RdDirectoryListing roots = co_await _parts.channel.listRemoteDirectory(std::nullopt);
    requireAlive(alive);
    const QString target = RemoteDesktopFileSystemHelper::clipboardBatchPath(
        preferredRoot(roots.entries).path, QStringLiteral("clipboard-from-viewer"), _parts.clock.nowMs());
    QJsonArray uploaded;
    for (const QString &file : files) {
        uploaded.append(co_await _parts.transfers.copyLocalFileToRemote(file, target, false, std::nullopt));
        requireAlive(alive);
    }
    _parts.sendControl({{QStringLiteral("t"), QStringLiteral("clipboard_files")}, {QStringLiteral("paths"), uploaded}});
}

QCoro::Task<> RdClipboardFiles::pullFromHost(QStringList paths)
{
    const QStringList files = distinctPaths(paths);
    if (files.isEmpty()) {
        co_return;
    }
    const auto alive = _alive;
    co_await _parts.channel.requireViewerFileManager(false);
    requireAlive(alive);
    const RdFileEntry root = preferredRoot(_parts.files.listDirectory(std::nullopt).entries);
    const QString batch = _parts.files.createClipboardBatchDirectory(root.path, QStringLiteral("clipboard-from-host"));
    QStringList downloaded;
    for (const QString &file : files) {
        downloaded.append(co_await _parts.transfers.copyRemoteFileToLocal(batch, file, false, std::nullopt));
        requireAlive(alive);
    }
    co_await _parts.clipboard.setClipboardFilePaths(downloaded);
}

QStringList RdClipboardFiles::readableFiles(const QStringList &paths) const
{
    QStringList readable;
    for (const QString &path : distinctPaths(paths)) {
        try {
            _parts.files.resolveReadableFile(path);
            readable.append(path);
        } catch (...) {
            // Outside the roots or not a file: never named, never taken.
        }
    }
    return readable;
}

QCoro::Task<> RdClipboardFiles::applyReceived(QStringList paths)
{
    const QStringList files = readableFiles(paths);
    if (files.isEmpty()) {
        co_return;
    }
    if (co_await _parts.clipboard.setClipboardFilePaths(files)) {
        qCInfo(logRd).noquote() << QStringLiteral("rd clipboard files received: ") + QString::number(files.size())
                + QStringLiteral(" entries");
    }
}
