/*
 * Declares the adapter that lets the chat service drive a RemoteDesktopService through the
 * RemoteDesktopEngine interface. The adapter owns the service and keeps no session state of its
 * own, so the interface and the screens that use service() act on the same session.
 */
#pragma once

#include "chat/engines/RemoteDesktopEngine.h"
#include "remote/RemoteDesktopService.h"

#include <memory>

// The remote desktop engine of the chat service: RemoteDesktopService behind the interface.
class RemoteDesktopServiceEngine final : public RemoteDesktopEngine
{
public:
    RemoteDesktopServiceEngine(HangUp hangUp, SendSignal sendSignal, RemoteDesktopServiceOptions options = {});
    ~RemoteDesktopServiceEngine() override;

    QCoro::Task<> beginOutgoingRequest(QString callId, QString peerTitle, QString peerUin) override;
    QCoro::Task<> startAsViewer(QString callId, QList<CallIceServer> iceServers, QString peerTitle,
                                QString peerUin) override;
    QCoro::Task<> acceptAsHost(QString callId, QList<CallIceServer> iceServers, QString peerTitle, QString peerUin,
                               std::function<void()> holding) override;
    QCoro::Task<> handleRemoteSignal(CallSignalType signalType, std::optional<QString> sdp,
                                     std::optional<QString> candidate, std::optional<QString> sdpMid,
                                     std::optional<int> sdpMLineIndex) override;
    // The default for notifyRemote is declared on the interface alone; a call made through this
    // class's own type has to pass the argument.
    QCoro::Task<> endSession(bool notifyRemote) override;
    QCoro::Task<> resolveIncomingFileAccessRequest(RdFileAccessMode mode) override;
    std::optional<RdSessionSnapshot> currentSnapshot() const override;
    EventStream<std::optional<RdSessionSnapshot>> onStateChanged() const override;
    std::optional<RdFileAccessRequest> pendingFileAccessRequest() const override;
    EventStream<std::optional<RdFileAccessRequest>> onFileAccessRequestChanged() const override;
    QCoro::Task<> dispose() override;

    // The engine itself, for the remote desktop screens.
    RemoteDesktopService &service() const { return *_service; }

private:
    // Set in the constructor and not replaced afterwards, so references from service() hold for as
    // long as this object lives and must not outlive it.
    std::unique_ptr<RemoteDesktopService> _service;
};
