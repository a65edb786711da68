#pragma once

#include "calls/CallSignalOutbound.h"
#include "remote/RdFileAccess.h"
#include "remote/RdSessionSnapshot.h"
#include "platform/EventStream.h"
#include "protocol/CallIceServer.h"

#include <QCoroTask>
#include <QList>

#include <functional>
#include <optional>

// What the chat service uses of the remote desktop engine: one session, as viewer or host. The
// engine is built with a hang-up function (a call id) and a send-signal function; the task each
// gives completes once its request has gone out (or failed to, which the chat service logs), the
// hang-up's once the chat service has also ended the call on its side.
class RemoteDesktopEngine
{
public:
    using HangUp = std::function<QCoro::Task<>(QString callId)>;
    using SendSignal = std::function<QCoro::Task<>(CallSignalOutbound)>;

    virtual ~RemoteDesktopEngine() = default;

    // Holds a pending viewer session for the call, replacing another call's.
    virtual QCoro::Task<> beginOutgoingRequest(QString callId, QString peerTitle, QString peerUin) = 0;
    // A failure ends the session record with its text and is not thrown.
    virtual QCoro::Task<> startAsViewer(QString callId, QList<CallIceServer> iceServers, QString peerTitle,
                                        QString peerUin) = 0;
    // `holding` runs once the session takes the call's signals, before the capture starts (it may
    // not run when the start fails). A failure ends the session record with its text and is thrown.
    virtual QCoro::Task<> acceptAsHost(QString callId, QList<CallIceServer> iceServers, QString peerTitle,
                                       QString peerUin, std::function<void()> holding) = 0;
    virtual QCoro::Task<> handleRemoteSignal(CallSignalType signalType, std::optional<QString> sdp,
                                             std::optional<QString> candidate, std::optional<QString> sdpMid,
                                             std::optional<int> sdpMLineIndex) = 0;
    // Disposes the current session; with notifyRemote it then hangs the call up.
    virtual QCoro::Task<> endSession(bool notifyRemote = true) = 0;
    virtual QCoro::Task<> resolveIncomingFileAccessRequest(RdFileAccessMode mode) = 0;
    virtual std::optional<RdSessionSnapshot> currentSnapshot() const = 0;
    virtual EventStream<std::optional<RdSessionSnapshot>> onStateChanged() const = 0;
    virtual std::optional<RdFileAccessRequest> pendingFileAccessRequest() const = 0;
    virtual EventStream<std::optional<RdFileAccessRequest>> onFileAccessRequestChanged() const = 0;
    virtual QCoro::Task<> dispose() = 0;
};
