/*
 * Forwards the file manager's calls to the remote desktop engine through a pointer that clears
 * itself when the engine is destroyed. Listings, copies and cancelling go through one check that
 * throws without an engine, while the snapshot getters and feeds fall back to empty values and
 * streams without events.
 */
#include "ui/remotefiles/RdFileManagerPort.h"

#include "platform/StateError.h"
#include "remote/RemoteDesktopService.h"

namespace {

// A stream whose subscribers get an empty subscription; their handlers are dropped and never
// called.
template<typename T>
EventStream<T> silent()
{
    return EventStream<T>([](auto, auto, auto) { return Subscription(); });
}

} // namespace

RdEngineFileManagerPort::RdEngineFileManagerPort(RemoteDesktopService *engine) : _engine(engine) {}

// Called inside the coroutines, so its exception is stored in the task and reaches the caller when
// it awaits.
RemoteDesktopService &RdEngineFileManagerPort::_require() const
{
    if (!_engine) {
        throw StateError(QStringLiteral("Remote desktop session is not available."));
    }
    return *_engine;
}

QCoro::Task<RdDirectoryListing> RdEngineFileManagerPort::listLocalDirectory(std::optional<QString> path)
{
    // The engine lists local folders synchronously, so there is nothing to await.
    co_return _require().listLocalDirectory(path);
}

QCoro::Task<RdDirectoryListing> RdEngineFileManagerPort::listRemoteDirectory(std::optional<QString> path)
{
    co_return co_await _require().listRemoteDirectory(std::move(path));
}

QCoro::Task<> RdEngineFileManagerPort::copyLocalFileToRemote(QString localPath, QString remoteDirectory,
                                                             QString targetFileName, bool overwrite)
{
    // The engine takes the overwrite flag before the target name, the reverse of this port's
    // order.
    co_await _require().copyLocalFileToRemote(std::move(localPath), std::move(remoteDirectory), overwrite,
                                              std::move(targetFileName));
}

QCoro::Task<> RdEngineFileManagerPort::copyRemoteFileToLocal(QString remotePath, QString localDirectory,
                                                             QString targetFileName, bool overwrite)
{
    // Here the engine wants the local folder first and the remote path second; both are strings,
    // so a swap would still compile.
    co_await _require().copyRemoteFileToLocal(std::move(localDirectory), std::move(remotePath), overwrite,
                                              std::move(targetFileName));
}

QCoro::Task<> RdEngineFileManagerPort::cancelFileTransfer()
{
    co_await _require().cancelFileTransfer();
}

std::optional<RdSessionSnapshot> RdEngineFileManagerPort::currentSession() const
{
    return _engine ? _engine->currentSession() : std::nullopt;
}

std::optional<RdFileTransferSnapshot> RdEngineFileManagerPort::currentFileTransfer() const
{
    return _engine ? _engine->currentFileTransfer() : std::nullopt;
}

QList<RdFileTransferSnapshot> RdEngineFileManagerPort::transferHistory() const
{
    return _engine ? _engine->transferHistory() : QList<RdFileTransferSnapshot>();
}

EventStream<std::optional<RdSessionSnapshot>> RdEngineFileManagerPort::onStateChanged() const
{
    // The engine is looked up when the stream is requested, not when it is subscribed to.
    return _engine ? _engine->onStateChanged() : silent<std::optional<RdSessionSnapshot>>();
}

EventStream<std::optional<RdFileTransferSnapshot>> RdEngineFileManagerPort::onFileTransferChanged() const
{
    return _engine ? _engine->onFileTransferChanged() : silent<std::optional<RdFileTransferSnapshot>>();
}

EventStream<QList<RdFileTransferSnapshot>> RdEngineFileManagerPort::onFileTransferHistoryChanged() const
{
    return _engine ? _engine->onFileTransferHistoryChanged() : silent<QList<RdFileTransferSnapshot>>();
}
