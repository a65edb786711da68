/*
 * Copies files between a viewer and a host over one channel of JSON and binary messages, playing
 * either role. An upload runs fs_push_start, fs_push_ready, blocks, fs_push_done,
 * fs_push_complete; a download runs fs_pull, fs_pull_start, blocks, fs_pull_done. The viewer's
 * task can span several attempts: each has a new request id, while the task's resume id names the
 * partial file that a later attempt continues. The pending lists, the sending and receiving
 * records and the active task together make up the busy state. Coroutines that use members after a
 * wait first check a shared alive flag.
 */
#include "remote/RdFileTransfers.h"

#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "platform/FileSystemException.h"
#include "platform/Log.h"
#include "platform/StateError.h"
#include "remote/RdFileChannel.h"
#include "remote/RdPartialFiles.h"
#include "remote/RdPeerNumbers.h"
#include "remote/RdSessionHolder.h"
#include "remote/RdTransferProgress.h"
#include "remote/RemoteDesktopFileSystemHelper.h"

#include <QDir>
#include <QFileInfo>

#include <limits>

namespace {

// Several of these texts also travel to the peer in fs_transfer_error, where its viewer shows them
// as the failure.
const QString anotherText = QStringLiteral("Another remote desktop file transfer is already in progress.");
const QString failedText = QStringLiteral("Remote desktop file transfer failed.");
const QString waitingText = QStringLiteral("Waiting for reconnect…");
const QString resumingText = QStringLiteral("Reconnected. Resuming transfer…");
const QString tooManyBytesText = QStringLiteral("Remote desktop file transfer received more bytes than announced.");
const QString tooFewBytesText = QStringLiteral("Remote desktop file transfer ended before all bytes arrived.");
const QString sourceChangedText = QStringLiteral("The remote file changed since the transfer started.");
const QString resumeMismatchText = QStringLiteral("The remote file does not continue the partial download.");
const QString unavailableText = QStringLiteral("Remote desktop session is not available.");

// None for a missing field and for one that is not a string; an empty string is still a value, so
// callers can tell the two apart.
std::optional<QString> text(const QJsonObject &message, const QString &key)
{
    const QJsonValue value = message.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

// A JSON number as a whole number, its fraction dropped and held within 64 bits; the fallback for
// anything else.
qint64 whole(const QJsonObject &message, const QString &key, qint64 fallback = 0)
{
    const QJsonValue value = message.value(key);
    const auto number = value.isDouble() ? RdPeerNumbers::clamped(value.toDouble(), std::numeric_limits<qint64>::min(),
                                                                  std::numeric_limits<qint64>::max())
                                         : std::nullopt;
    return number.value_or(fallback);
}

// The separator follows the folder's own style: a backslash if it has backslashes and no slash,
// otherwise a slash. So C:\tmp with a.txt gives C:\tmp\a.txt, and /tmp/ gives /tmp/a.txt without
// doubling the separator.
QString joined(const QString &directory, const QString &name)
{
    const QChar separator = directory.contains(u'\\') && !directory.contains(u'/') ? u'\\' : u'/';
    return directory.endsWith(separator) ? directory + name : directory + separator + name;
}

void logFailure(const QString &what, const std::exception_ptr &error)
{
    qCWarning(logRd).noquote() << what + logText(describeException(error));
}

// Removes the entry it returns, so whoever takes a request is the one to settle it. Null if the id
// is unknown or was taken before, which is how late messages are recognised.
template<typename Pending>
std::shared_ptr<Pending> takeById(QList<std::shared_ptr<Pending>> &pending, const QString &id)
{
    for (qsizetype i = 0; i < pending.size(); ++i) {
        if (pending.at(i)->requestId == id) {
            return pending.takeAt(i);
        }
    }
    return nullptr;
}

// Leaves the entry in the list, for messages that open a stage while the request still waits for
// its end.
template<typename Pending>
std::shared_ptr<Pending> findById(const QList<std::shared_ptr<Pending>> &pending, const QString &id)
{
    for (const auto &entry : pending) {
        if (entry->requestId == id) {
            return entry;
        }
    }
    return nullptr;
}

} // namespace

// The viewer's side of one copy. It outlives a lost attempt: its result is completed when the copy
// ends for good, while a lost connection can just mark it for a resume.
struct RdFileTransfers::Task
{
    // Stays the same over all attempts of the task and finds the partial file again, whereas
    // currentRequestId changes with each attempt.
    QString resumeId;
    RdFileTransferDirection direction;
    // Uploads fill this and the remote folder; downloads fill the remote path and the local folder
    // instead.
    QString localFile;
    QString remoteDirectory;
    QString remotePath;
    QString localDirectory;
    // The caller's wish as given, stored for downloads; a blank one lets the name announced by the
    // host decide.
    std::optional<QString> targetFileName;
    QString fileName;
    // Upload: the local file's length; download: the host's size once an attempt learned it.
    qint64 size = 0;
    bool overwrite = false;
    qint64 startedAtMs = 0;
    // Awaited by _runTask, so completing it is what lets the copy call return or throw.
    Completer<QString> result;
    QString currentRequestId;
    // Set when the attempt was lost but the task was kept. resumeIfNeeded acts on it, and the next
    // attempt clears it.
    bool needsResume = false;

    QString sourcePath() const { return direction == RdFileTransferDirection::upload ? localFile : remotePath; }
    QString targetDirectory() const
    {
        return direction == RdFileTransferDirection::upload ? remoteDirectory : localDirectory;
    }
};

// An upload the viewer asked for. It stays listed from fs_push_start through the streaming until
// fs_push_complete, an error or an abort takes it out.
struct RdFileTransfers::PendingUpload
{
    QString requestId;
    std::shared_ptr<Task> task;
};

// A download the viewer asked for, listed from fs_pull until fs_pull_done, an error or an abort,
// so the host's messages find their task by request id.
struct RdFileTransfers::PendingDownload
{
    QString requestId;
    std::shared_ptr<Task> task;
};

// The outgoing stream: a viewer's upload or a download served by a host. Which object _sending
// points to matters as much as its content, since a stream stops once its own record is no longer
// the current one.
struct RdFileTransfers::Sending
{
    QString requestId;
    RdFileTransferDirection direction;
    QString sourceFile;
    QString name;
    qint64 size = 0;
    // The path shown in snapshots. On a host it is the path as the peer asked for it, while
    // sourceFile is the resolved one that is read.
    QString sourcePath;
    std::optional<QString> targetPath;
    // Counts from the file's start, so it begins at the resume offset.
    qint64 bytesSent = 0;
};

// The incoming stream: a host taking an upload or a viewer's download. It carries everything that
// finalize needs, because a host has no task to look it up in.
struct RdFileTransfers::Receiving
{
    QString requestId;
    RdFileTransferDirection direction;
    QString partialPath;
    // Opened for appending after the partial file was brought to the agreed offset, so new blocks
    // land directly behind the held bytes.
    std::unique_ptr<QFile> writer;
    QString name;
    qint64 size = 0;
    std::optional<QString> sourcePath;
    QString targetPath;
    QString resumeId;
    bool overwrite = false;
    QString targetDirectory;
    // Starts at the bytes already held: with 65536 of 100000 held, another 34464 must arrive.
    qint64 bytesReceived = 0;
};

RdFileTransfers::RdFileTransfers(Parts parts) : _parts(parts), _streamer(parts.clock) {}

// Suspended coroutines share ownership of the flag, so they can still read it after the object is
// gone and then leave its members alone.
RdFileTransfers::~RdFileTransfers()
{
    *_alive = false;
}

// Wider than having a request id: a task that waits for a reconnect also counts, which keeps a new
// copy from starting in between.
bool RdFileTransfers::_hasActiveTransfer() const
{
    return _sending || _receiving || _activeTask || !_pendingUploads.isEmpty() || !_pendingDownloads.isEmpty();
}

// None does not mean idle. A task waiting for a reconnect, or one whose request has not been
// listed yet, has no id to report here.
std::optional<QString> RdFileTransfers::_activeRequestId() const
{
    if (_sending) {
        return _sending->requestId;
    }
    if (_receiving) {
        return _receiving->requestId;
    }
    if (!_pendingUploads.isEmpty()) {
        return _pendingUploads.first()->requestId;
    }
    if (!_pendingDownloads.isEmpty()) {
        return _pendingDownloads.first()->requestId;
    }
    return std::nullopt;
}

// Takes the start time from the progress object and leaves paths and message empty for the caller
// to fill in.
RdFileTransferSnapshot RdFileTransfers::_snapshot(RdFileTransferDirection direction, RdFileTransferState state,
                                                  const QString &name, qint64 size, qint64 offset) const
{
    RdFileTransferSnapshot snapshot;
    snapshot.direction = direction;
    snapshot.state = state;
    snapshot.name = name;
    snapshot.size = size;
    snapshot.offset = offset;
    snapshot.startedAtMs = _parts.progress.startedAtMs();
    return snapshot;
}

// Swallows a failed send, so the failure paths can call it on a closed channel and still clean up
// their own side.
void RdFileTransfers::_sendError(const QString &requestId, const QString &text)
{
    try {
        _parts.channel.sendJson({{QStringLiteral("t"), QStringLiteral("fs_transfer_error")},
                                 {QStringLiteral("req"), requestId},
                                 {QStringLiteral("error"), text}});
    } catch (...) {
        // The peer learns of it when the channel is back, or never; nothing to do here.
    }
}

// Ends the wait in _runTask, which rethrows the error to the caller of the copy.
void RdFileTransfers::_failTask(const std::shared_ptr<Task> &task, const std::exception_ptr &error)
{
    if (task) {
        task->result.completeError(error);
    }
}

// Compares before clearing, so a late ending of one task cannot drop another that has become
// active since.
void RdFileTransfers::_clearActiveIf(const std::shared_ptr<Task> &task)
{
    if (task && _activeTask == task) {
        _activeTask.reset();
    }
}

// ---------------------------------------------------------------------------------------------
// Viewer tasks

QCoro::Task<QString> RdFileTransfers::copyLocalFileToRemote(QString localPath, QString remoteDirectory, bool overwrite,
                                                            std::optional<QString> targetFileName)
{
    const auto alive = _alive;
    co_await _parts.channel.requireViewerFileManager(true);
    if (!*alive) {
        throw StateError(unavailableText);
    }
    // Checked after the wait, because another copy may have begun during it. No further wait may
    // be put between this check and setting _activeTask, or two copies could both pass.
    if (_hasActiveTransfer()) {
        throw StateError(anotherText);
    }
    const QString file = _parts.files.resolveReadableFile(localPath);
    auto task = std::make_shared<Task>();
    task->direction = RdFileTransferDirection::upload;
    task->localFile = file;
    task->remoteDirectory = remoteDirectory;
    // A blank name counts as none. The fallback uses the path as the caller gave it, not the
    // resolved one.
    const QString asked = targetFileName.value_or(QString()).trimmed();
    task->fileName = asked.isEmpty() ? RemoteDesktopFileSystemHelper::displayNameForPath(localPath) : asked;
    task->size = QFileInfo(file).size();
    task->overwrite = overwrite;
    // Drawn once for the task and not per attempt, so the host finds the same partial file again
    // after a reconnect.
    task->resumeId = _parts.channel.nextRequestId(QStringLiteral("upload-task"));
    task->startedAtMs = _parts.clock.nowMs();
    // From here on other copies and peer requests are refused as busy, until _runTask or one of
    // the message handlers clears it.
    _activeTask = task;
    // Built by hand and not with _snapshot, which would take the start time from the progress
    // object instead of this new task.
    RdFileTransferSnapshot preparing;
    preparing.direction = task->direction;
    preparing.name = task->fileName;
    preparing.size = task->size;
    preparing.sourcePath = file;
    preparing.targetPath = remoteDirectory;
    preparing.startedAtMs = task->startedAtMs;
    _parts.progress.set(preparing);
    co_return co_await _runTask(task);
}

QCoro::Task<QString> RdFileTransfers::copyRemoteFileToLocal(QString localDirectory, QString remotePath, bool overwrite,
                                                            std::optional<QString> targetFileName)
{
    const auto alive = _alive;
    co_await _parts.channel.requireViewerFileManager(false);
    if (!*alive) {
        throw StateError(unavailableText);
    }
    if (_hasActiveTransfer()) {
        throw StateError(anotherText);
    }
    auto task = std::make_shared<Task>();
    task->direction = RdFileTransferDirection::download;
    task->remotePath = remotePath;
    task->localDirectory = localDirectory;
    task->targetFileName = targetFileName;
    const QString asked = targetFileName.value_or(QString()).trimmed();
    task->fileName = asked.isEmpty() ? RemoteDesktopFileSystemHelper::displayNameForPath(remotePath) : asked;
    task->overwrite = overwrite;
    task->resumeId = _parts.channel.nextRequestId(QStringLiteral("download-task"));
    task->startedAtMs = _parts.clock.nowMs();
    _activeTask = task;
    RdFileTransferSnapshot preparing;
    preparing.direction = task->direction;
    // The remote file's own name is shown until fs_pull_start settles the local one. The size
    // stays 0 until then as well.
    preparing.name = RemoteDesktopFileSystemHelper::displayNameForPath(remotePath);
    preparing.sourcePath = remotePath;
    preparing.targetPath = localDirectory;
    preparing.startedAtMs = task->startedAtMs;
    _parts.progress.set(preparing);
    co_return co_await _runTask(task);
}

// Starts the first attempt and then waits on the task's result. Message handlers, an abort or a
// failed resume complete that result, so one wait covers attempts made after a reconnect too.
QCoro::Task<QString> RdFileTransfers::_runTask(std::shared_ptr<Task> task)
{
    const auto alive = _alive;
    std::exception_ptr failure;
    QString path;
    try {
        co_await _startAttempt(task);
        path = co_await task->result;
    } catch (...) {
        // Kept aside so that the cleanup below runs for success and failure alike before the error
        // goes on to the caller.
        failure = std::current_exception();
    }
    if (*alive) {
        _clearActiveIf(task);
        const auto current = _parts.progress.current();
        // A handler may have set the ending already, with its own paths and counts. This covers
        // failures that no handler saw, such as an fs_push_start that could not be sent.
        if (failure && current && !current->isFinished()) {
            RdFileTransferSnapshot failed = *current;
            failed.state = RdFileTransferState::failed;
            failed.message = describeException(failure);
            _parts.progress.set(failed);
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return path;
}

// Ends once the request is sent, not when the copy is done. The replies come in through handle and
// find the task by the new request id.
QCoro::Task<> RdFileTransfers::_startAttempt(std::shared_ptr<Task> task)
{
    // Cleared before the first wait, so a resumeIfNeeded call during that wait finds nothing to do
    // and starts no rival attempt.
    task->needsResume = false;
    const bool upload = task->direction == RdFileTransferDirection::upload;
    const auto alive = _alive;
    co_await _parts.channel.requireViewerFileManager(upload);
    if (!*alive) {
        throw StateError(unavailableText);
    }
    // A new id for each attempt, so late messages that belong to a lost attempt match no pending
    // entry.
    const QString id = _parts.channel.nextRequestId(upload ? QStringLiteral("push") : QStringLiteral("pull"));
    task->currentRequestId = id;
    if (upload) {
        // Listed before the send, so the reply finds it. If the send fails the entry must come out
        // again, or the busy check would go on refusing every later copy.
        _pendingUploads.append(std::make_shared<PendingUpload>(PendingUpload{id, task}));
        try {
            _parts.channel.sendJson({{QStringLiteral("t"), QStringLiteral("fs_push_start")},
                                     {QStringLiteral("req"), id},
                                     {QStringLiteral("dir"), task->remoteDirectory},
                                     {QStringLiteral("name"), task->fileName},
                                     {QStringLiteral("size"), task->size},
                                     {QStringLiteral("overwrite"), task->overwrite},
                                     {QStringLiteral("resumeId"), task->resumeId}});
        } catch (...) {
            takeById(_pendingUploads, id);
            throw;
        }
        co_return;
    }
    const QString partial = co_await _parts.partials.pathFor(task->resumeId);
    if (!*alive) {
        throw StateError(unavailableText);
    }
    // A download offers what it holds: with a partial file of 131072 bytes the host is asked to
    // start at 131072, with no file at 0. For an upload the host makes this choice in
    // fs_push_ready.
    const qint64 offset = QFileInfo::exists(partial) ? QFileInfo(partial).size() : 0;
    _pendingDownloads.append(std::make_shared<PendingDownload>(PendingDownload{id, task}));
    try {
        _parts.channel.sendJson({{QStringLiteral("t"), QStringLiteral("fs_pull")},
                                 {QStringLiteral("req"), id},
                                 {QStringLiteral("path"), task->remotePath},
                                 {QStringLiteral("resumeId"), task->resumeId},
                                 {QStringLiteral("offset"), offset}});
    } catch (...) {
        takeById(_pendingDownloads, id);
        throw;
    }
}

// Can be called on any change of session or channel: it acts only if a kept task has lost its
// attempt, its result is still open, and the viewer's session is active with an open channel.
void RdFileTransfers::resumeIfNeeded()
{
    const auto task = _activeTask;
    if (!task || !task->needsResume || task->result.isCompleted() || !_parts.session.hasRole(RdRole::viewer)
        || _parts.session.current()->state != RdSessionState::active || !_parts.channel.isOpen()) {
        return;
    }
    // Taken now but shown only after the request went out; until then the waiting text stays in
    // view. The offset is the last one reached, as the new one is not known before the peer
    // answers.
    RdFileTransferSnapshot resuming = _snapshot(task->direction, RdFileTransferState::preparing, task->fileName,
                                                task->size, _parts.progress.currentOffset());
    resuming.sourcePath = task->sourcePath();
    resuming.targetPath = task->targetDirectory();
    resuming.message = resumingText;
    resuming.startedAtMs = task->startedAtMs;
    const auto alive = _alive;
    // The lambda gets its values as parameters and not as captures: a coroutine copies its
    // parameters into its frame, while captures live in the lambda object, which is gone after
    // this statement.
    startDetached(
        [](RdFileTransfers *self, std::shared_ptr<Task> task, RdFileTransferSnapshot resuming,
           std::shared_ptr<bool> alive) -> QCoro::Task<> {
            try {
                co_await self->_startAttempt(task);
                if (*alive) {
                    self->_parts.progress.set(resuming);
                }
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                logFailure(QStringLiteral("rd transfer resume failed: "), error);
                if (!*alive) {
                    co_return;
                }
                // This attempt has no caller to throw to. Completing the task passes the failure
                // to _runTask, which is still waiting for the result.
                task->result.completeError(error);
                self->_clearActiveIf(task);
                RdFileTransferSnapshot failed = resuming;
                failed.state = RdFileTransferState::failed;
                failed.message = describeException(error);
                self->_parts.progress.set(failed);
            }
        }(this, task, resuming, alive),
        QStringLiteral("rd.transferResume"));
}

// ---------------------------------------------------------------------------------------------
// Cancelling and aborting

QCoro::Task<> RdFileTransfers::cancelFileTransfer()
{
    failActive(RdFileStreamer::cancelledText());
    co_return;
}

// Ends the transfer on both sides. The peer is told first, while the request id can still be
// found; then the local state is dropped. For a task without a request, as during a reconnect,
// just the local part runs.
void RdFileTransfers::failActive(const QString &text)
{
    const auto id = _activeRequestId();
    if (!id && !_hasActiveTransfer()) {
        return;
    }
    // Covers the time in which the error is sent and _sending still holds the stream's record.
    // abortPending clears the flag, and from then on the missing record is what stops the stream.
    _cancelling = true;
    if (id) {
        _sendError(*id, text);
    }
    abortPending(text, false);
    _cancelling = false;
}

// Drops the current attempt without telling the peer. With keepActiveTask the active task survives
// and is marked for resumeIfNeeded; without it, the pending tasks and the active one fail with the
// text.
void RdFileTransfers::abortPending(const QString &text, bool keepActiveTask)
{
    _cancelling = false;
    const auto error = std::make_exception_ptr(StateError(text));
    // The list is emptied before the loop, so code that runs on a task's completion already finds
    // no pending upload.
    for (const auto &pending : std::exchange(_pendingUploads, {})) {
        if (keepActiveTask && pending->task == _activeTask) {
            pending->task->needsResume = true;
        } else {
            _failTask(pending->task, error);
        }
    }
    for (const auto &pending : std::exchange(_pendingDownloads, {})) {
        if (keepActiveTask && pending->task == _activeTask) {
            pending->task->needsResume = true;
        } else {
            _failTask(pending->task, error);
        }
    }
    // The stream compares its own record with this pointer, so clearing it ends the stream at its
    // next cancel check.
    _sending.reset();
    // Only a viewer's download kept for a resume keeps its bytes; a host has no task to resume.
    _closeReceiving(!keepActiveTask || !_activeTask);
    // A finished snapshot stays as it is, so an abort that comes after the end does not turn a
    // completed copy into a failed one.
    if (const auto current = _parts.progress.current(); current && !current->isFinished()) {
        RdFileTransferSnapshot changed = *current;
        // A kept task goes back to preparing with the waiting text; with nothing left to resume,
        // the snapshot fails with the given text.
        changed.state = keepActiveTask && _activeTask ? RdFileTransferState::preparing : RdFileTransferState::failed;
        changed.message = keepActiveTask && _activeTask ? waitingText : text;
        _parts.progress.set(changed);
    }
    if (!keepActiveTask) {
        // Reaches a task that has no pending entry, such as one waiting for its reconnect, which
        // the loops above could not see.
        if (const auto task = std::exchange(_activeTask, nullptr)) {
            _failTask(task, error);
        }
    } else if (_activeTask) {
        // Marks a kept task that was between requests too; without this resumeIfNeeded would pass
        // it over and its caller would go on waiting.
        _activeTask->needsResume = true;
    }
}

// ---------------------------------------------------------------------------------------------
// Messages

QCoro::Task<> RdFileTransfers::handle(std::variant<QJsonObject, QByteArray> message)
{
    // Binary messages carry no request id, so they are taken as the next bytes of whatever is
    // being received.
    if (auto *bytes = std::get_if<QByteArray>(&message)) {
        co_await _handleBinary(std::move(*bytes));
        co_return;
    }
    const QJsonObject json = std::get<QJsonObject>(message);
    // A missing or unknown type matches no branch below and is dropped without a reply.
    const QString type = json.value(QStringLiteral("t")).toString();
    // The host's handlers serve fs_push_start, fs_push_done and fs_pull, the viewer's serve the
    // answers to them, and fs_transfer_error may come from either side.
    if (type == QLatin1String("fs_push_start")) {
        co_await _handleHostPushStart(json);
    } else if (type == QLatin1String("fs_push_ready")) {
        co_await _handleViewerPushReady(json);
    } else if (type == QLatin1String("fs_push_done")) {
        co_await _handleHostPushDone(json);
    } else if (type == QLatin1String("fs_push_complete")) {
        _handleViewerPushComplete(json);
    } else if (type == QLatin1String("fs_pull")) {
        co_await _handleRemotePullRequest(json);
    } else if (type == QLatin1String("fs_pull_start")) {
        co_await _handleViewerPullStart(json);
    } else if (type == QLatin1String("fs_pull_done")) {
        co_await _handleViewerPullDone(json);
    } else if (type == QLatin1String("fs_transfer_error")) {
        co_await _handleFileTransferError(json);
    }
}

// Builds the callbacks through which the streamer reaches this object. They hold the alive flag,
// and two of them the record, because the stream may go on after the object is gone or another
// transfer has begun.
RdFileStreamer::Stream RdFileTransfers::_streamTo(std::shared_ptr<Sending> sending)
{
    const auto alive = _alive;
    return {
        [this, alive] { return *alive ? _parts.channel.channel() : nullptr; },
        // An abort takes the sending transfer away: its stream stops at the next block.
        [this, alive, sending] { return !*alive || _cancelling || _sending != sending; },
        [this, alive, sending](qint64 sent) {
            if (!*alive) {
                return;
            }
            // Kept in the record, since the completed and failed snapshots of a sending transfer
            // take their offset from there.
            sending->bytesSent = sent;
            if (_parts.session.hasRole(RdRole::viewer)) {
                RdFileTransferSnapshot running = _snapshot(sending->direction, RdFileTransferState::running,
                                                           sending->name, sending->size, sent);
                running.sourcePath = sending->sourcePath;
                running.targetPath = sending->targetPath;
                _parts.progress.offerRunning(running);
            }
        },
    };
}

// True means the request was turned down and the error reply has been sent, so the caller just
// returns. The channel's own refusal comes before the busy check, so a refused peer does not learn
// that a transfer is running.
bool RdFileTransfers::_refusedRequest(const QString &id, bool write)
{
    if (const auto refusal = _parts.channel.refusalFor(write)) {
        _sendError(id, *refusal);
        return true;
    }
    if (_hasActiveTransfer()) {
        _sendError(id, anotherText);
        return true;
    }
    return false;
}

// Gets the host ready for an upload: it opens the partial file of the resume id and answers with
// the number of bytes it holds, from which the viewer goes on.
QCoro::Task<> RdFileTransfers::_handleHostPushStart(QJsonObject message)
{
    const auto id = text(message, QStringLiteral("req"));
    const auto directory = text(message, QStringLiteral("dir"));
    // Without a request id no error reply could be addressed; a message without a folder is
    // dropped in the same silent way.
    if (!id || !directory) {
        co_return;
    }
    if (_refusedRequest(*id, true)) {
        co_return;
    }
    const auto alive = _alive;
    try {
        // The folder is checked before any byte is taken.
        const QString folder = _parts.files.requireDirectoryInRoots(*directory);
        const QString name = text(message, QStringLiteral("name")).value_or(RemoteDesktopFileSystemHelper::fallbackFileName);
        // A missing, negative or non-numeric size becomes 0, and then the first byte that arrives
        // is already one too many.
        const qint64 size = std::max<qint64>(0, whole(message, QStringLiteral("size")));
        const bool overwrite = message.value(QStringLiteral("overwrite")).toBool(false);
        // Without a resume id the request id stands in, so the partial file belongs to this one
        // request.
        const QString resumeId = text(message, QStringLiteral("resumeId")).value_or(*id);
        const QString partial = co_await _parts.partials.prepare(resumeId);
        if (!*alive) {
            co_return;
        }
        qint64 held = QFileInfo(partial).size();
        // A partial file longer than the announced size cannot be its beginning, so it is emptied:
        // 5000 held with a size of 3000 gives offset 0. If both are equal it is kept and nothing
        // is left to send.
        if (size < held) {
            RdPartialFiles::truncate(partial, 0);
            held = 0;
        }
        auto writer = std::make_unique<QFile>(partial);
        // Append keeps the held bytes; WriteOnly alone would empty the file on opening.
        if (!writer->open(QIODevice::WriteOnly | QIODevice::Append)) {
            throw FileSystemException(QStringLiteral("Cannot open file: ") + writer->errorString(), partial);
        }
        // The expected path, sent to the viewer for display. The one that counts comes from
        // finalize and is reported with fs_push_complete.
        const QString target = joined(folder, name);
        // In place before the ready message goes out, because blocks are dropped while no
        // receiving record exists.
        _receiving = std::make_shared<Receiving>(Receiving{*id, RdFileTransferDirection::upload, partial,
                                                           std::move(writer), name, size, std::nullopt, target,
                                                           resumeId, overwrite, folder, held});
        _parts.channel.sendJson({{QStringLiteral("t"), QStringLiteral("fs_push_ready")},
                                 {QStringLiteral("req"), *id},
                                 {QStringLiteral("path"), target},
                                 {QStringLiteral("name"), name},
                                 {QStringLiteral("offset"), held}});
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        logFailure(QStringLiteral("rd host push start failed: "), error);
        if (*alive) {
            _sendError(*id, describeException(error));
        }
    }
}

// Runs the whole upload stream inside the handling of this one message. The request stays pending,
// as the copy counts as done only when the host confirms it.
QCoro::Task<> RdFileTransfers::_handleViewerPushReady(QJsonObject message)
{
    const QString id = message.value(QStringLiteral("req")).toString();
    const auto pending = findById(_pendingUploads, id);
    if (!pending) {
        co_return;
    }
    const auto task = pending->task;
    const QString target = text(message, QStringLiteral("path")).value_or(task->remoteDirectory);
    // Held within the file: an offset of 9000 for an 8000-byte file becomes 8000, which sends no
    // block and goes straight on to fs_push_done.
    const qint64 offset = std::clamp<qint64>(whole(message, QStringLiteral("offset")), 0, task->size);
    auto sending = std::make_shared<Sending>(Sending{id, RdFileTransferDirection::upload, task->localFile,
                                                     task->fileName, task->size, task->localFile, target, offset});
    _sending = sending;
    RdFileTransferSnapshot running =
        _snapshot(RdFileTransferDirection::upload, RdFileTransferState::running, task->fileName, task->size, offset);
    running.sourcePath = task->localFile;
    running.targetPath = target;
    // The start time stays that of the task, so the time before a reconnect is counted as well.
    running.startedAtMs = task->startedAtMs;
    _parts.progress.set(running);
    const auto alive = _alive;
    try {
        co_await _streamer.stream(task->localFile, offset, _streamTo(sending));
        if (*alive) {
            // Says that the last block was handed to the channel. The task's result stays open
            // until fs_push_complete arrives.
            _parts.channel.sendJson({{QStringLiteral("t"), QStringLiteral("fs_push_done")}, {QStringLiteral("req"), id}});
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        logFailure(QStringLiteral("rd viewer push failed: "), error);
        // A cancel, an abort or the host's error took the transfer away first and reported it.
        if (!*alive || _sending != sending) {
            co_return;
        }
        // Taken out here, so an error that the host still sends for this id finds nothing left to
        // settle.
        if (const auto removed = takeById(_pendingUploads, id)) {
            _failTask(removed->task, error);
        }
        _sending.reset();
        RdFileTransferSnapshot failed = _snapshot(RdFileTransferDirection::upload, RdFileTransferState::failed,
                                                  task->fileName, task->size, _parts.progress.currentOffset());
        failed.sourcePath = task->localFile;
        failed.targetPath = target;
        failed.message = describeException(error);
        // Without a start time the snapshot gives neither a rate nor a time left.
        failed.startedAtMs = std::nullopt;
        _parts.progress.set(failed);
        // On this message the host drops its receiving record and deletes the partial file.
        _sendError(id, describeException(error));
    }
}

// Detaches the record first, so later blocks are ignored and a second call does nothing. The
// writer is flushed and closed before the file is removed here or handed on by the caller. Callers
// that need the bytes for finalize or a resume pass false.
void RdFileTransfers::_closeReceiving(bool deletePartial)
{
    const auto receiving = std::exchange(_receiving, nullptr);
    if (!receiving) {
        return;
    }
    receiving->writer->flush();
    receiving->writer->close();
    if (deletePartial) {
        QFile::remove(receiving->partialPath);
    }
}

QCoro::Task<> RdFileTransfers::_handleHostPushDone(QJsonObject message)
{
    const QString id = message.value(QStringLiteral("req")).toString();
    if (!_receiving || _receiving->requestId != id) {
        co_return;
    }
    // This reference keeps the record usable after _closeReceiving has cleared the member.
    const auto receiving = _receiving;
    const auto alive = _alive;
    try {
        // Surplus bytes are refused as they arrive, so a difference here means that some are
        // absent: 65536 received of 100000 fails the upload.
        if (receiving->bytesReceived != receiving->size) {
            throw StateError(tooFewBytesText);
        }
        // The bytes must be out of the writer's buffer and the file closed, but not deleted,
        // before finalize works on it.
        _closeReceiving(false);
        const QString path = co_await _parts.partials.finalize(receiving->targetDirectory, receiving->name,
                                                               receiving->overwrite, receiving->resumeId);
        if (*alive) {
            _parts.channel.sendJson({{QStringLiteral("t"), QStringLiteral("fs_push_complete")},
                                     {QStringLiteral("req"), id},
                                     {QStringLiteral("path"), path}});
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        logFailure(QStringLiteral("rd host push done failed: "), error);
        if (*alive) {
            // Still the same record if the count check failed; after that it has been detached.
            // The comparison also keeps a newer transfer from being closed.
            if (_receiving == receiving) {
                _closeReceiving(true);
            }
            // Needed when finalize failed after the close above. If the file is gone already, the
            // call just returns false.
            QFile::remove(receiving->partialPath);
            _sendError(id, describeException(error));
        }
    }
}

// An upload succeeds here, on the host's word, and not when the viewer has sent its last block.
void RdFileTransfers::_handleViewerPushComplete(const QJsonObject &message)
{
    const QString id = message.value(QStringLiteral("req")).toString();
    const auto pending = takeById(_pendingUploads, id);
    if (!pending || !_sending || _sending->requestId != id) {
        return;
    }
    const auto sending = std::exchange(_sending, nullptr);
    const auto task = pending->task;
    // Falls back from the final path to the one announced with fs_push_ready, and then to the
    // remote folder.
    const QString path = text(message, QStringLiteral("path")).value_or(sending->targetPath.value_or(task->remoteDirectory));
    task->result.complete(path);
    _clearActiveIf(task);
    // _runTask publishes nothing on success, so the completed snapshot has to be set here.
    RdFileTransferSnapshot completed = _snapshot(RdFileTransferDirection::upload, RdFileTransferState::completed,
                                                 sending->name, sending->size, sending->bytesSent);
    completed.sourcePath = sending->sourcePath;
    completed.targetPath = path;
    _parts.progress.set(completed);
}

// Serves a viewer's download from the request to fs_pull_done within this one handler. The viewer
// confirms nothing on success, so the record is dropped as soon as the last message is sent.
QCoro::Task<> RdFileTransfers::_handleRemotePullRequest(QJsonObject message)
{
    const auto id = text(message, QStringLiteral("req"));
    const auto path = text(message, QStringLiteral("path"));
    if (!id || !path) {
        co_return;
    }
    if (_refusedRequest(*id, false)) {
        co_return;
    }
    const auto alive = _alive;
    // Declared outside the try so that the error branch can compare it with _sending; it is still
    // null if the file could not be resolved.
    std::shared_ptr<Sending> sending;
    try {
        const QString file = _parts.files.resolveReadableFile(*path);
        const qint64 length = QFileInfo(file).size();
        const qint64 asked = whole(message, QStringLiteral("offset"));
        // Held between 0 and the file's length: 9000 asked of an 8000-byte file gives 8000. The
        // result is sent back, and the viewer cuts its partial file to it or refuses to go on.
        const qint64 start = asked > 0 ? std::min(asked, length) : 0;
        const QString name = RemoteDesktopFileSystemHelper::displayNameForPath(*path);
        sending = std::make_shared<Sending>(
            Sending{*id, RdFileTransferDirection::download, file, name, length, *path, std::nullopt, start});
        // Must be set before the stream starts: its cancel check compares this pointer with its
        // own record and would stop at the first block.
        _sending = sending;
        _parts.channel.sendJson({{QStringLiteral("t"), QStringLiteral("fs_pull_start")},
                                 {QStringLiteral("req"), *id},
                                 {QStringLiteral("name"), name},
                                 {QStringLiteral("size"), length},
                                 {QStringLiteral("offset"), start}});
        co_await _streamer.stream(file, start, _streamTo(sending));
        if (*alive) {
            _parts.channel.sendJson({{QStringLiteral("t"), QStringLiteral("fs_pull_done")}, {QStringLiteral("req"), *id}});
            if (_sending == sending) {
                _sending.reset();
            }
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        logFailure(QStringLiteral("rd pull failed: "), error);
        if (*alive) {
            if (_sending == sending) {
                _sending.reset();
            }
            _sendError(*id, describeException(error));
        }
    }
}

// Checks the size and offset announced by the host against the task and the partial file, cuts the
// file to the offset and opens it for the blocks that follow.
QCoro::Task<> RdFileTransfers::_handleViewerPullStart(QJsonObject message)
{
    const QString id = message.value(QStringLiteral("req")).toString();
    const auto pending = findById(_pendingDownloads, id);
    if (!pending) {
        co_return;
    }
    if (_receiving) {
        _sendError(id, anotherText);
        co_return;
    }
    const auto task = pending->task;
    const auto alive = _alive;
    try {
        const QString asked = task->targetFileName.value_or(QString()).trimmed();
        // A name wished for by the caller wins over the host's, and the fallback name serves if
        // the host sent none.
        const QString name = !asked.isEmpty()
            ? asked
            : text(message, QStringLiteral("name")).value_or(RemoteDesktopFileSystemHelper::fallbackFileName);
        const qint64 size = std::max<qint64>(0, whole(message, QStringLiteral("size")));
        const qint64 offset = std::max<qint64>(0, whole(message, QStringLiteral("offset")));
        const QString partial = co_await _parts.partials.prepare(task->resumeId);
        if (!*alive) {
            co_return;
        }
        const qint64 held = QFileInfo(partial).size();
        // A resumed download continues only the same file, and only from bytes the viewer holds.
        if ((task->size > 0 && size != task->size) || offset > held || offset > size) {
            QFile::remove(partial);
            throw StateError(task->size > 0 && size != task->size ? sourceChangedText : resumeMismatchText);
        }
        // Bytes behind the offset will be sent again. With 5000 held and an offset of 4000 the
        // file is cut to 4000; appending without that would repeat 1000 bytes.
        if (offset < held) {
            RdPartialFiles::truncate(partial, offset);
        }
        auto writer = std::make_unique<QFile>(partial);
        if (!writer->open(QIODevice::WriteOnly | QIODevice::Append)) {
            throw FileSystemException(QStringLiteral("Cannot open file: ") + writer->errorString(), partial);
        }
        // Remembered for the next attempt, which refuses to continue if the host then announces
        // another size.
        task->size = size;
        const QString target = joined(task->localDirectory, name);
        // The count starts at the offset, which is also the length of the file now, so the two
        // grow together as blocks are appended.
        _receiving = std::make_shared<Receiving>(Receiving{id, RdFileTransferDirection::download, partial,
                                                           std::move(writer), name, size, task->remotePath, target,
                                                           task->resumeId, task->overwrite, task->localDirectory,
                                                           offset});
        RdFileTransferSnapshot running =
            _snapshot(RdFileTransferDirection::download, RdFileTransferState::running, name, size, offset);
        running.sourcePath = task->remotePath;
        running.targetPath = target;
        running.startedAtMs = task->startedAtMs;
        _parts.progress.set(running);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        logFailure(QStringLiteral("rd viewer pull start failed: "), error);
        if (!*alive) {
            co_return;
        }
        takeById(_pendingDownloads, id);
        _failTask(task, error);
        // Makes the host drop its sending record, which stops the stream it may have begun.
        _sendError(id, describeException(error));
        // Shown with size and offset 0, as a refused start leaves no receiving record to take them
        // from.
        RdFileTransferSnapshot failed = _snapshot(RdFileTransferDirection::download, RdFileTransferState::failed,
                                                  RemoteDesktopFileSystemHelper::displayNameForPath(task->remotePath),
                                                  0, 0);
        failed.sourcePath = task->remotePath;
        failed.targetPath = task->localDirectory;
        failed.message = describeException(error);
        _parts.progress.set(failed);
    }
}

// The last step of a download: the byte count is checked, the file goes through finalize, and
// nothing is sent back to the host.
QCoro::Task<> RdFileTransfers::_handleViewerPullDone(QJsonObject message)
{
    const QString id = message.value(QStringLiteral("req")).toString();
    if (!_receiving || _receiving->requestId != id) {
        co_return;
    }
    const auto receiving = _receiving;
    const auto alive = _alive;
    // Taken up front and held here, so both endings below can settle the task and a late error for
    // this id no longer finds it.
    const auto pending = takeById(_pendingDownloads, id);
    try {
        if (receiving->bytesReceived != receiving->size) {
            throw StateError(tooFewBytesText);
        }
        _closeReceiving(false);
        const QString path = co_await _parts.partials.finalize(receiving->targetDirectory, receiving->name,
                                                               receiving->overwrite, receiving->resumeId);
        if (!*alive) {
            co_return;
        }
        // Completed after finalize has returned, since the copy call hands this path to its
        // caller.
        if (pending) {
            pending->task->result.complete(path);
            _clearActiveIf(pending->task);
        }
        RdFileTransferSnapshot completed = _snapshot(RdFileTransferDirection::download, RdFileTransferState::completed,
                                                     receiving->name, receiving->size, receiving->bytesReceived);
        completed.sourcePath = receiving->sourcePath;
        completed.targetPath = path;
        _parts.progress.set(completed);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        logFailure(QStringLiteral("rd viewer pull done failed: "), error);
        if (!*alive) {
            co_return;
        }
        if (_receiving == receiving) {
            _closeReceiving(true);
        }
        QFile::remove(receiving->partialPath);
        // The active task is not cleared here; _runTask does that when the failed result reaches
        // it.
        if (pending) {
            _failTask(pending->task, error);
        }
        RdFileTransferSnapshot failed = _snapshot(RdFileTransferDirection::download, RdFileTransferState::failed,
                                                  receiving->name, receiving->size, receiving->bytesReceived);
        failed.sourcePath = receiving->sourcePath;
        failed.targetPath = receiving->targetPath;
        failed.message = describeException(error);
        _parts.progress.set(failed);
    }
}

// Ends a transfer that this side cannot go on taking: the peer is told, a waiting download fails
// and the partial file is deleted. A host has no pending entry and no snapshot to change, so there
// only the reply and the cleanup apply.
void RdFileTransfers::_failReceiving(const QString &reason)
{
    const auto receiving = _receiving;
    if (!receiving) {
        return;
    }
    _sendError(receiving->requestId, reason);
    const auto error = std::make_exception_ptr(StateError(reason));
    if (const auto pending = takeById(_pendingDownloads, receiving->requestId)) {
        _failTask(pending->task, error);
    }
    _closeReceiving(true);
    if (_parts.session.hasRole(RdRole::viewer)) {
        RdFileTransferSnapshot failed = _snapshot(receiving->direction, RdFileTransferState::failed, receiving->name,
                                                  receiving->size, receiving->bytesReceived);
        failed.sourcePath = receiving->sourcePath;
        failed.targetPath = receiving->targetPath;
        failed.message = describeException(error);
        _parts.progress.set(failed);
    }
}

QCoro::Task<> RdFileTransfers::_handleBinary(QByteArray bytes)
{
    const auto receiving = _receiving;
    // Blocks that were still under way when a transfer was cancelled or failed end up here and are
    // dropped.
    if (!receiving) {
        co_return;
    }
    // Tested before the write, so the partial file does not grow past the announced size: with 100
    // of 120 bytes received, a block of 30 ends the transfer.
    if (receiving->bytesReceived + bytes.size() > receiving->size) {
        _failReceiving(tooManyBytesText);
        co_return;
    }
    // A short write counts as a failure too, because the next block would be appended behind a
    // gap.
    if (receiving->writer->write(bytes) != bytes.size()) {
        const QString error = receiving->writer->errorString();
        qCWarning(logRd).noquote() << QStringLiteral("rd inbound binary write failed: ") + logText(error);
        _failReceiving(FileSystemException(QStringLiteral("Cannot write file: ") + error,
                                                    receiving->partialPath).message());
        co_return;
    }
    // Raised only after a full write, so the count matches the bytes given to the writer.
    receiving->bytesReceived += bytes.size();
    if (_parts.session.hasRole(RdRole::viewer)) {
        RdFileTransferSnapshot running = _snapshot(receiving->direction, RdFileTransferState::running, receiving->name,
                                                   receiving->size, receiving->bytesReceived);
        running.sourcePath = receiving->sourcePath;
        running.targetPath = receiving->targetPath;
        _parts.progress.offerRunning(running);
    }
}

// Drops the local state of the request that the peer reports as failed. No reply is sent, so the
// two sides do not answer each other's errors in turn.
QCoro::Task<> RdFileTransfers::_handleFileTransferError(QJsonObject message)
{
    const auto id = text(message, QStringLiteral("req"));
    if (!id) {
        co_return;
    }
    const QString reason = text(message, QStringLiteral("error")).value_or(failedText);
    const auto error = std::make_exception_ptr(StateError(reason));
    const bool viewer = _parts.session.hasRole(RdRole::viewer);
    if (const auto upload = takeById(_pendingUploads, *id)) {
        _failTask(upload->task, error);
        _clearActiveIf(upload->task);
        // Stops the upload's stream at its next check. Its error branch then finds that the record
        // is no longer its own and reports nothing more.
        _sending.reset();
        RdFileTransferSnapshot failed = _snapshot(RdFileTransferDirection::upload, RdFileTransferState::failed,
                                                  upload->task->fileName, upload->task->size,
                                                  _parts.progress.currentOffset());
        failed.sourcePath = upload->task->localFile;
        failed.targetPath = upload->task->remoteDirectory;
        failed.message = reason;
        _parts.progress.set(failed);
        co_return;
    }
    // Does not return, because a download that has started also has a receiving record, closed
    // below. If it has none yet, _runTask marks the snapshot as failed.
    if (const auto download = takeById(_pendingDownloads, *id)) {
        _failTask(download->task, error);
        _clearActiveIf(download->task);
    }
    if (_receiving && _receiving->requestId == *id) {
        const auto receiving = _receiving;
        _closeReceiving(true);
        if (viewer) {
            RdFileTransferSnapshot failed = _snapshot(receiving->direction, RdFileTransferState::failed,
                                                      receiving->name, receiving->size, receiving->bytesReceived);
            failed.sourcePath = receiving->sourcePath;
            failed.targetPath = receiving->targetPath;
            failed.message = reason;
            _parts.progress.set(failed);
        }
        // Comes last, after the record and the snapshot are settled, so nothing that needs this
        // object follows the wait.
        co_await _parts.partials.remove(receiving->resumeId);
    } else if (_sending && _sending->requestId == *id) {
        // On a host this means that the viewer gave up its download; taking the record away stops
        // the stream.
        const auto sending = std::exchange(_sending, nullptr);
        if (viewer) {
            RdFileTransferSnapshot failed = _snapshot(sending->direction, RdFileTransferState::failed, sending->name,
                                                      sending->size, sending->bytesSent);
            failed.sourcePath = sending->sourcePath;
            failed.targetPath = sending->targetPath;
            failed.message = reason;
            _parts.progress.set(failed);
        }
        if (_activeTask && _activeTask->currentRequestId == *id) {
            _activeTask.reset();
        }
    }
}
