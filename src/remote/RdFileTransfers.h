#pragma once

#include "platform/Completer.h"
#include "remote/RdFileStreamer.h"
#include "remote/RdFileTransferSnapshot.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFile>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

class Clock;
class RdFileChannel;
class RdPartialFiles;
class RdSessionHolder;
class RdTransferProgress;
class RemoteDesktopFileSystemHelper;

// Single-file copies over the file channel, one at a time on each side. A viewer copy is a task
// that survives a lost connection: it waits for the channel to be ready again and resumes, a
// download from the bytes already in its partial file, an upload from the start. The host serves
// pushes and pulls within the access its user granted.
//
// An upload: "fs_push_start", "fs_push_ready", the bytes, "fs_push_done", "fs_push_complete". A
// download: "fs_pull", "fs_pull_start", the bytes, "fs_pull_done". Either side may answer with
// "fs_transfer_error". A receiver counts the bytes: more than announced fails at once, fewer at the
// end fail too, and the partial file goes. Event loop thread only.
class RdFileTransfers
{
public:
    struct Parts
    {
        RdSessionHolder &session;
        RdFileChannel &channel;
        const RemoteDesktopFileSystemHelper &files;
        const RdPartialFiles &partials;
        RdTransferProgress &progress;
        Clock &clock;
    };

    explicit RdFileTransfers(Parts parts);
    ~RdFileTransfers();

    // Viewer: copies a local file into a host folder; the final host path.
    QCoro::Task<QString> copyLocalFileToRemote(QString localPath, QString remoteDirectory, bool overwrite,
                                               std::optional<QString> targetFileName);
    // Viewer: copies a host file into a local folder; the final local path.
    QCoro::Task<QString> copyRemoteFileToLocal(QString localDirectory, QString remotePath, bool overwrite,
                                               std::optional<QString> targetFileName);
    // Either side: cancels whatever transfer is active.
    QCoro::Task<> cancelFileTransfer();
    // Either side: whatever transfer is active fails with the text, here and at the peer.
    void failActive(const QString &text);

    // One file message of the channel, in order.
    QCoro::Task<> handle(std::variant<QJsonObject, QByteArray> message);
    // The channel or the connection closed: everything pending fails with the text, except a
    // viewer task kept for a resume.
    void abortPending(const QString &text, bool keepActiveTask);
    // The channel is open and the session active again: a task waiting for them runs its next attempt.
    void resumeIfNeeded();

private:
    struct Task;
    struct PendingUpload;
    struct PendingDownload;
    struct Sending;
    struct Receiving;

    bool _hasActiveTransfer() const;
    // Answers the peer's request with an error when access or a running copy forbids it.
    bool _refusedRequest(const QString &id, bool write);
    std::optional<QString> _activeRequestId() const;
    QCoro::Task<QString> _runTask(std::shared_ptr<Task> task);
    QCoro::Task<> _startAttempt(std::shared_ptr<Task> task);
    void _sendError(const QString &requestId, const QString &text);
    RdFileStreamer::Stream _streamTo(std::shared_ptr<Sending> sending);
    void _failTask(const std::shared_ptr<Task> &task, const std::exception_ptr &error);
    void _clearActiveIf(const std::shared_ptr<Task> &task);
    RdFileTransferSnapshot _snapshot(RdFileTransferDirection direction, RdFileTransferState state, const QString &name,
                                     qint64 size, qint64 offset) const;
    void _closeReceiving(bool deletePartial);
    void _failReceiving(const QString &text);

    QCoro::Task<> _handleHostPushStart(QJsonObject message);
    QCoro::Task<> _handleViewerPushReady(QJsonObject message);
    QCoro::Task<> _handleHostPushDone(QJsonObject message);
    void _handleViewerPushComplete(const QJsonObject &message);
    QCoro::Task<> _handleRemotePullRequest(QJsonObject message);
    QCoro::Task<> _handleViewerPullStart(QJsonObject message);
    QCoro::Task<> _handleViewerPullDone(QJsonObject message);
    QCoro::Task<> _handleFileTransferError(QJsonObject message);
    QCoro::Task<> _handleBinary(QByteArray bytes);

    Parts _parts;
    RdFileStreamer _streamer;
    std::shared_ptr<Task> _activeTask;
    QList<std::shared_ptr<PendingUpload>> _pendingUploads;
    QList<std::shared_ptr<PendingDownload>> _pendingDownloads;
    std::shared_ptr<Sending> _sending;
    std::shared_ptr<Receiving> _receiving;
    bool _cancelling = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
