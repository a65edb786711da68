#pragma once

#include "remote/RdDirectoryListing.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <functional>
#include <memory>

class Clock;
class DesktopClipboardService;
class RdFileChannel;
class RdFileTransfers;
class RemoteDesktopFileSystemHelper;

// Files on the clipboard cross a session through the file channel, one copy at a time, into a
// "Talvo Clipboard" batch folder under the receiving side's preferred root (Downloads, Documents,
// Desktop, Home, else the first), and land on the receiving side's clipboard. The viewer sends
// its files and then names them to the host ("clipboard_files"); the host names its files
// ("clipboard_files_manifest") in answer to the viewer's pull, and the viewer fetches them. A host
// only ever names or takes files that resolve as readable files inside its roots. Event loop
// thread only.
class RdClipboardFiles
{
public:
    struct Parts
    {
        RdFileChannel &channel;
        RdFileTransfers &transfers;
        const RemoteDesktopFileSystemHelper &files;
        DesktopClipboardService &clipboard;
        Clock &clock;
        // Sends one control message.
        std::function<void(const QJsonObject &)> sendControl;
    };

    explicit RdClipboardFiles(Parts parts) : _parts(std::move(parts)) {}
    ~RdClipboardFiles();
    RdClipboardFiles(const RdClipboardFiles &) = delete;
    RdClipboardFiles &operator=(const RdClipboardFiles &) = delete;

    // The text items of a "paths" value (or the given paths), trimmed, without blanks and repeats.
    static QStringList distinctPaths(const QJsonValue &paths);
    static QStringList distinctPaths(const QStringList &paths);
    // The root that receives clipboard files; StateError when there is none.
    static RdFileEntry preferredRoot(const QList<RdFileEntry> &roots);

    // Viewer: uploads the files into a batch folder on the host and puts them on its clipboard.
    QCoro::Task<> syncToRemote(QStringList paths);
    // Viewer: fetches the files the host named into a local batch folder and puts them on the clipboard.
    QCoro::Task<> pullFromHost(QStringList paths);
    // Host: the paths, in order, that resolve as readable files inside the roots.
    QStringList readableFiles(const QStringList &paths) const;
    // Host: puts the readable ones of the viewer's files on the clipboard.
    QCoro::Task<> applyReceived(QStringList paths);

private:
    Parts _parts;
    // False once destroyed: a copy may go on after the session it belongs to, and must then stop.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
