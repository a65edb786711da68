/*
 * Carries the chat service's remote desktop calls over to an owned RemoteDesktopService, handing
 * back that service's own tasks, streams and snapshots. The one conversion is the peer's UIN,
 * which arrives as text and must be a number before a session can begin, start or be accepted. The
 * hang-up and send-signal functions go to the service at construction, so its outgoing requests do
 * not pass through this class again.
 */
#include "chat/engines/RemoteDesktopServiceEngine.h"

#include "platform/FormatException.h"

namespace {

// The chat service keeps UINs as decimal text; the engine takes the number.
qint64 uinNumber(const QString &uin)
{
    // The flag is what tells a real 0 from a failure, since toLongLong returns 0 for both. "12345"
    // gives 12345; empty text, "12a" or a number beyond 64 bits throws.
    bool parsed = false;
    const qint64 number = uin.toLongLong(&parsed);
    if (!parsed) {
        throw FormatException(QStringLiteral("Not a UIN: ") + uin);
    }
    return number;
}

} // namespace

RemoteDesktopServiceEngine::RemoteDesktopServiceEngine(HangUp hangUp, SendSignal sendSignal,
                                                       RemoteDesktopServiceOptions options)
    : _service(std::make_unique<RemoteDesktopService>(std::move(hangUp), std::move(sendSignal), std::move(options)))
{}

// Destruction releases the service without calling dispose(), so the asynchronous shutdown is a
// separate step for the owner.
RemoteDesktopServiceEngine::~RemoteDesktopServiceEngine() = default;

QCoro::Task<> RemoteDesktopServiceEngine::beginOutgoingRequest(QString callId, QString peerTitle, QString peerUin)
{
    // This is a plain function, not a coroutine: a malformed UIN throws out of the call itself,
    // before the service is entered and before there is a task to await.
    return _service->beginOutgoingRequest(std::move(callId), std::move(peerTitle), uinNumber(peerUin));
}

QCoro::Task<> RemoteDesktopServiceEngine::startAsViewer(QString callId, QList<CallIceServer> iceServers,
                                                        QString peerTitle, QString peerUin)
{
    return _service->startAsViewer(std::move(callId), std::move(iceServers), std::move(peerTitle), uinNumber(peerUin));
}

QCoro::Task<> RemoteDesktopServiceEngine::acceptAsHost(QString callId, QList<CallIceServer> iceServers,
                                                       QString peerTitle, QString peerUin,
                                                       std::function<void()> holding)
{
    return _service->acceptAsHost(std::move(callId), std::move(iceServers), std::move(peerTitle), uinNumber(peerUin),
                                  std::move(holding));
}

QCoro::Task<> RemoteDesktopServiceEngine::handleRemoteSignal(CallSignalType signalType, std::optional<QString> sdp,
                                                             std::optional<QString> candidate,
                                                             std::optional<QString> sdpMid,
                                                             std::optional<int> sdpMLineIndex)
{
    return _service->handleRemoteSignal(signalType, std::move(sdp), std::move(candidate), std::move(sdpMid),
                                        sdpMLineIndex);
}

QCoro::Task<> RemoteDesktopServiceEngine::endSession(bool notifyRemote)
{
    return _service->endSession(notifyRemote);
}

QCoro::Task<> RemoteDesktopServiceEngine::resolveIncomingFileAccessRequest(RdFileAccessMode mode)
{
    // Called without awaiting anything. A QCoro task starts running at once, so the answer has
    // reached the service by the time the caller receives the task, and an exception from it is
    // held in that task.
    _service->resolveIncomingFileAccessRequest(mode);
    co_return;
}

std::optional<RdFileAccessRequest> RemoteDesktopServiceEngine::pendingFileAccessRequest() const
{
    return _service->pendingFileAccessRequest();
}

EventStream<std::optional<RdFileAccessRequest>> RemoteDesktopServiceEngine::onFileAccessRequestChanged() const
{
    return _service->onFileAccessRequestChanged();
}

std::optional<RdSessionSnapshot> RemoteDesktopServiceEngine::currentSnapshot() const
{
    return _service->currentSession();
}

EventStream<std::optional<RdSessionSnapshot>> RemoteDesktopServiceEngine::onStateChanged() const
{
    return _service->onStateChanged();
}

QCoro::Task<> RemoteDesktopServiceEngine::dispose()
{
    return _service->dispose();
}
