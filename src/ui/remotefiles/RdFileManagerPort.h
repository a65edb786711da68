#pragma once

#include "platform/EventStream.h"
#include "remote/RdDirectoryListing.h"
#include "remote/RdFileTransferSnapshot.h"
#include "remote/RdSessionSnapshot.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class RemoteDesktopService;

// What the file manager uses of the remote desktop engine: listings of both sides, single-file
// copies, cancelling, and the session, transfer and history feeds. Failures are thrown as the
// engine throws them. Event loop thread only.
class RdFileManagerPort
{
public:
    virtual ~RdFileManagerPort() = default;

    // None lists the roots.
    virtual QCoro::Task<RdDirectoryListing> listLocalDirectory(std::optional<QString> path) = 0;
    virtual QCoro::Task<RdDirectoryListing> listRemoteDirectory(std::optional<QString> path) = 0;
    // Complete when the transfer has ended.
    virtual QCoro::Task<> copyLocalFileToRemote(QString localPath, QString remoteDirectory, QString targetFileName,
                                                bool overwrite) = 0;
    virtual QCoro::Task<> copyRemoteFileToLocal(QString remotePath, QString localDirectory, QString targetFileName,
                                                bool overwrite) = 0;
    virtual QCoro::Task<> cancelFileTransfer() = 0;

    virtual std::optional<RdSessionSnapshot> currentSession() const = 0;
    virtual std::optional<RdFileTransferSnapshot> currentFileTransfer() const = 0;
    virtual QList<RdFileTransferSnapshot> transferHistory() const = 0;
    virtual EventStream<std::optional<RdSessionSnapshot>> onStateChanged() const = 0;
    virtual EventStream<std::optional<RdFileTransferSnapshot>> onFileTransferChanged() const = 0;
    virtual EventStream<QList<RdFileTransferSnapshot>> onFileTransferHistoryChanged() const = 0;
};

// The port over a session's engine; once the engine is gone every call fails and the feeds are silent.
class RdEngineFileManagerPort final : public RdFileManagerPort
{
public:
    explicit RdEngineFileManagerPort(RemoteDesktopService *engine);

    QCoro::Task<RdDirectoryListing> listLocalDirectory(std::optional<QString> path) override;
    QCoro::Task<RdDirectoryListing> listRemoteDirectory(std::optional<QString> path) override;
    QCoro::Task<> copyLocalFileToRemote(QString localPath, QString remoteDirectory, QString targetFileName,
                                        bool overwrite) override;
    QCoro::Task<> copyRemoteFileToLocal(QString remotePath, QString localDirectory, QString targetFileName,
                                        bool overwrite) override;
    QCoro::Task<> cancelFileTransfer() override;

    std::optional<RdSessionSnapshot> currentSession() const override;
    std::optional<RdFileTransferSnapshot> currentFileTransfer() const override;
    QList<RdFileTransferSnapshot> transferHistory() const override;
    EventStream<std::optional<RdSessionSnapshot>> onStateChanged() const override;
    EventStream<std::optional<RdFileTransferSnapshot>> onFileTransferChanged() const override;
    EventStream<QList<RdFileTransferSnapshot>> onFileTransferHistoryChanged() const override;

private:
    RemoteDesktopService &_require() const;

    QPointer<RemoteDesktopService> _engine;
};
