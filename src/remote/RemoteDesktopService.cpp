/*
 * Runs one remote desktop session at a time, as viewer or as host, and ties together the peer
 * link, its three channels, file transfers, clipboard and screen capture. A start takes the
 * session lock, tears down the former session, begins a new one in the shared _session and has the
 * link build a connection: the viewer offers, the host captures a screen and answers. The link
 * then reports ready channels, which are bound by label, and closed connections, which release
 * them. Ending goes through the same lock and teardown. Since the service can be deleted during
 * any wait, the coroutines that resume here check a QPointer before touching members again.
 */
#include "remote/RemoteDesktopService.h"

#include "calls/rtc/GstSupport.h"
#include "calls/rtc/LocalMediaStream.h"
#include "calls/rtc/RtcDataChannel.h"
#include "calls/rtc/RtcPeerConnection.h"
#include "calls/rtc/VideoRenderer.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/StateError.h"
#include "remote/DesktopClipboardService.h"
#include "remote/DesktopHostChannels.h"
#include "remote/RdClipboardFiles.h"
#include "remote/RdControlChannel.h"
#include "remote/RdFileChannel.h"
#include "remote/RdFileTransfers.h"
#include "remote/RdInputChannel.h"
#include "remote/RdPeerLink.h"
#include "remote/RdRtcFactory.h"
#include "remote/RemoteDesktopInputHandler.h"
#include "remote/TextClipboard.h"
#include "remote/X11ScreenSource.h"

#include <QPointer>

namespace {

// The one key used with _sessionSteps, so that starts and ends queue behind each other instead of
// overlapping.
const QString sessionKey = QStringLiteral("session");

// Takes a factory rather than a ready object, so the default is built only when none was given.
template<typename T, typename Default>
std::shared_ptr<T> orDefault(std::shared_ptr<T> given, Default makeDefault)
{
    return given ? std::move(given) : makeDefault();
}

} // namespace

// The parts refer to each other, so they are built in order: the link first, then the channels on
// it, then the transfers on the file channel and the clipboard files on the transfers.
RemoteDesktopService::RemoteDesktopService(HangUp onHangup, SendSignal sendSignal, RemoteDesktopServiceOptions options,
                                           QObject *parent)
    : QObject(parent), _onHangup(std::move(onHangup)),
      _rtc(orDefault(options.rtc, [] { return std::make_shared<RdRtcFactory>(); })),
      _screens(orDefault(options.screens, [] { return std::make_shared<X11ScreenSource>(); })),
      _remoteHostChannel(orDefault(options.remoteHostChannel, [] { return DesktopHostChannels::remote(); })),
      _clipboard(orDefault(options.clipboard,
                           [] { return std::make_shared<DesktopClipboardService>(DesktopHostChannels::clipboard()); })),
      _textClipboard(orDefault(options.textClipboard, [] { return std::make_shared<QtTextClipboard>(); })),
      _clock(options.clock ? *options.clock : Clock::instance()),
      _files(options.fileRoots.value_or(RdFileRootsSource::fromEnvironment()), _clock),
      _partials(options.profileRoots, _files), _progress(_clock)
{
    _link = new RdPeerLink(_session, _rtc, std::move(sendSignal), _clock, this);
    _input = new RdInputChannel(_session, *_link, this);
    // The lambdas use _clipboardFiles, which is created further down because it sends through
    // _control. They read the member when called, so the control channel must not call them before
    // this constructor is through.
    _control = new RdControlChannel(
        _session, *_link,
        {*_clipboard, *_textClipboard, _clock, [this](int maxBitrate) { _applyQualityHint(maxBitrate); },
         [this](const QStringList &paths) { return _clipboardFiles->readableFiles(paths); },
         [this](QStringList paths) { return _clipboardFiles->applyReceived(std::move(paths)); },
         [this](QStringList paths) { return _clipboardFiles->pullFromHost(std::move(paths)); }},
        this);
    _file = new RdFileChannel(_session, *_link, _files, _clock, this);
    _transfers = std::make_unique<RdFileTransfers>(
        RdFileTransfers::Parts{_session, *_file, _files, _partials, _progress, _clock});
    _clipboardFiles = std::make_unique<RdClipboardFiles>(RdClipboardFiles::Parts{
        *_file, *_transfers, _files, *_clipboard, _clock, [this](const QJsonObject &m) { _control->send(m); }});
    _file->setTransferHandler([this](std::variant<QJsonObject, QByteArray> message) {
        return _transfers->handle(std::move(message));
    });
    // An overrun fails the copy under way with the channel's own text, instead of leaving it to
    // wait for a reconnect.
    connect(_file, &RdFileChannel::overrun, this, [this](const QString &failure) { _transfers->failActive(failure); });
    connect(_file, &RdFileChannel::openChanged, this, [this](bool open) {
        if (open) {
            _transfers->resumeIfNeeded();
        } else {
            // A copy waits for the connection to come back, unless the session is going.
            _transfers->abortPending(QStringLiteral("Remote desktop file channel closed."),
                                     _session.isLive() && !_disposingSession);
        }
    });
    // The file channel of a new connection may open while the viewer still waits for the host's
    // screen; a copy waiting for the connection resumes once the session is active again.
    _resumeOnActive = _session.stateChanges().subscribe([this](const std::optional<RdSessionSnapshot> &snapshot) {
        // This can fire repeatedly while the session is active, and also after openChanged has
        // already resumed the copy, so resumeIfNeeded has to bear repeated calls.
        if (snapshot && snapshot->state == RdSessionState::active) {
            _transfers->resumeIfNeeded();
        }
    });
    connect(_link, &RdPeerLink::channelReady, this, &RemoteDesktopService::_bindChannel);
    connect(_link, &RdPeerLink::connectionClosed, this, &RemoteDesktopService::_onConnectionClosed);
    // A signal handler cannot wait, so the end runs detached; the peer is notified as after an
    // ordinary hang-up.
    connect(_link, &RdPeerLink::reconnectDeadlinePassed, this,
            [this] { startDetached(endSession(true), QStringLiteral("rd.reconnectDeadline")); });
}

RemoteDesktopService::~RemoteDesktopService() = default;

// The fields not set here keep their defaults; the viewer's renderer is added by startAsViewer.
RdSessionSnapshot RemoteDesktopService::_newSnapshot(const QString &callId, const QString &peerName, qint64 peerUin,
                                                     RdRole role, RdSessionState state) const
{
    RdSessionSnapshot snapshot;
    snapshot.callId = callId;
    snapshot.peerUin = peerUin;
    snapshot.peerName = peerName;
    snapshot.role = role;
    snapshot.state = state;
    return snapshot;
}

// ---------------------------------------------------------------------------------------------
// Starting

QCoro::Task<> RemoteDesktopService::beginOutgoingRequest(QString callId, QString peerName, qint64 peerUin)
{
    if (_session.isDisposed()) {
        co_return;
    }
    // The coroutine can resume after the service is deleted; the QPointer is then null, and this
    // must not be used.
    QPointer<RemoteDesktopService> self(this);
    const auto lock = co_await _sessionSteps.lock(sessionKey);
    if (!self) {
        co_return;
    }
    const RdSessionSnapshot snapshot = _newSnapshot(callId, peerName, peerUin, RdRole::viewer, RdSessionState::pending);
    // A repeated request for the same call only refreshes the snapshot, back to pending; the link
    // and whatever else is set up stay untouched.
    if (_session.current() && _session.current()->callId == callId) {
        _session.replace(snapshot);
        co_return;
    }
    // Passing false lets the former session vanish without an ended state, as a new one takes its
    // place at once.
    co_await _disposeSession(false);
    if (!self) {
        co_return;
    }
    // No servers are known while the peer is asked; the empty list keeps those of the former
    // session from lingering until a start brings its own.
    _link->setIceServers({});
    _session.begin(snapshot);
    // While the peer is asked: the session then connects without waiting for the certificate.
    GstSupport::prepareDtlsIdentity();
}

// Clears the way for a new session and hands the held lock to the caller, who must keep it until
// the new session is set up; otherwise another start or end could slip in between. Gives none when
// the service is disposed or gone, and the caller then stops without an error.
QCoro::Task<std::optional<KeyedAsyncMutex::Lock>> RemoteDesktopService::_replaceSession(QList<CallIceServer> iceServers)
{
    if (_session.isDisposed()) {
        co_return std::nullopt;
    }
    QPointer<RemoteDesktopService> self(this);
    auto lock = co_await _sessionSteps.lock(sessionKey);
    if (!self) {
        co_return std::nullopt;
    }
    co_await _disposeSession(false);
    if (!self) {
        co_return std::nullopt;
    }
    _link->setIceServers(std::move(iceServers));
    co_return std::optional<KeyedAsyncMutex::Lock>(std::move(lock));
}

// Failures from creating the renderer onwards are not thrown to the caller: they show as an ended
// session with the error text.
QCoro::Task<> RemoteDesktopService::startAsViewer(QString callId, QList<CallIceServer> iceServers, QString peerName,
                                                  qint64 peerUin)
{
    QPointer<RemoteDesktopService> self(this);
    const auto lock = co_await _replaceSession(std::move(iceServers));
    if (!lock) {
        co_return;
    }
    try {
        // Created before the session begins, so the first snapshot listeners see already carries
        // the renderer.
        _renderer = _rtc->createRenderer();
        _link->setRenderer(_renderer);
        RdSessionSnapshot snapshot =
            _newSnapshot(callId, peerName, peerUin, RdRole::viewer, RdSessionState::connecting);
        snapshot.renderer = _renderer;
        _session.begin(snapshot);
        // The session lock is taken before the link's turn, here and in acceptAsHost; taking them
        // in opposite orders could leave two coroutines waiting for each other.
        const auto linkLock = co_await _link->exclusive();
        if (self) {
            co_await _link->rebuild(RdPeerLink::Side::offering);
        }
    } catch (...) {
        const QString error = describeException(std::current_exception());
        if (!self) {
            co_return;
        }
        qCWarning(logRd).noquote() << QStringLiteral("startAsViewer failed: ") + logText(error);
        _session.update({.state = RdSessionState::ended, .errorText = error});
    }
}

// Unlike startAsViewer, a failure is both shown in the session and rethrown, so the caller can
// react to it.
QCoro::Task<> RemoteDesktopService::acceptAsHost(QString callId, QList<CallIceServer> iceServers, QString peerName,
                                                 qint64 peerUin, std::function<void()> holding)
{
    QPointer<RemoteDesktopService> self(this);
    GstSupport::prepareDtlsIdentity();
    const auto lock = co_await _replaceSession(std::move(iceServers));
    if (!lock) {
        co_return;
    }
    // Begun before the link's turn is awaited: handleRemoteSignal drops signals while there is no
    // current session, so an early offer would otherwise be lost.
    _session.begin(_newSnapshot(callId, peerName, peerUin, RdRole::host, RdSessionState::connecting));
    try {
        // An offer that comes meanwhile waits for the connection that carries the capture.
        const auto linkLock = co_await _link->exclusive();
        // The link's turn comes a turn of the event loop later and outlives this service, which may be
        // gone by now.
        if (!self) {
            co_return;
        }
        // Called once the session exists and the link's turn is held, so an offer arriving from
        // here on queues until the connection is built.
        if (holding) {
            holding();
        }
        // Of several screens, the first one listed is captured.
        const QList<RdScreen> screens = _screens->screens();
        if (screens.isEmpty()) {
            throw StateError(QStringLiteral("No desktop screen source is available for capture."));
        }
        const RdScreenCapture capture = co_await _screens->capture(screens.first());
        if (!self) {
            // With the service gone, nobody else would end this stream, so it is disposed here.
            co_await capture.stream->dispose();
            co_return;
        }
        _capture = capture.stream;
        // Has to come before rebuild(), so that the answering connection is built with the
        // capture.
        _link->setLocalCapture(_capture);
        // An unknown size is no reason to fail: the session goes on without it.
        if (capture.size) {
            _control->setCaptureSize(*capture.size);
        } else {
            qCWarning(logRd).noquote() << QStringLiteral("rd capture resolution unavailable: ")
                    + QStringLiteral("the screen source does not tell its size");
        }
        co_await _link->rebuild(RdPeerLink::Side::answering);
        if (!self) {
            co_return;
        }
        // Made last, so a start that fails earlier leaves no handler injecting input.
        // _disposeSession destroys it.
        _inputHandler = std::make_unique<RemoteDesktopInputHandler>(_session.inputEvents(), _remoteHostChannel, _clock);
    } catch (...) {
        // Kept so that it can be rethrown whether or not the service still exists; only the
        // session update needs the service.
        const std::exception_ptr failure = std::current_exception();
        if (self) {
            const QString error = describeException(failure);
            qCWarning(logRd).noquote() << QStringLiteral("acceptAsHost failed: ") + logText(error);
            _session.update({.state = RdSessionState::ended, .errorText = error});
        }
        std::rethrow_exception(failure);
    }
}

// ---------------------------------------------------------------------------------------------
// Signals and channels

QCoro::Task<> RemoteDesktopService::handleRemoteSignal(CallSignalType signalType, std::optional<QString> sdp,
                                                       std::optional<QString> candidate, std::optional<QString> sdpMid,
                                                       std::optional<int> sdpMLineIndex)
{
    // Signals that come before a session begins or after it is cleared are dropped without an
    // error.
    if (_session.isDisposed() || !_session.current()) {
        co_return;
    }
    co_await _link->handleRemoteSignal(signalType, sdp, candidate, sdpMid, sdpMLineIndex);
}

// A channel with any other label is left unbound.
void RemoteDesktopService::_bindChannel(RtcPeerConnection *connection, const std::shared_ptr<RtcDataChannel> &channel)
{
    const QString label = channel->label();
    if (label == RdPeerLink::inputLabel) {
        _input->bind(connection, channel);
    } else if (label == RdPeerLink::controlLabel) {
        _control->bind(connection, channel);
    } else if (label == RdPeerLink::fileLabel) {
        _file->bind(connection, channel);
    }
}

// Only the channels let go here; the session stays, so a new connection can bring fresh channels
// to _bindChannel.
void RemoteDesktopService::_onConnectionClosed()
{
    _input->release();
    _control->release();
    _file->release();
}

void RemoteDesktopService::sendInputEvent(const QJsonObject &message)
{
    _input->send(message);
}

void RemoteDesktopService::sendControlMessage(const QJsonObject &message)
{
    _control->send(message);
}

// Finishes as soon as the request is handed to the control channel; it does not wait for the
// clipboard's content.
QCoro::Task<> RemoteDesktopService::requestRemoteClipboardToLocal()
{
    _control->requestRemoteClipboard();
    co_return;
}

// Not a coroutine itself: it hands on the inner task, so no code of this class runs after a wait
// and no QPointer is needed. The other forwarding methods that return a task work the same way.
QCoro::Task<> RemoteDesktopService::syncClipboardFilesToRemote(QStringList paths)
{
    return _clipboardFiles->syncToRemote(std::move(paths));
}

QCoro::Task<RdDirectoryListing> RemoteDesktopService::listRemoteDirectory(std::optional<QString> path)
{
    return _file->listRemoteDirectory(std::move(path));
}

// Answers at once from this machine's files, with no peer involved; a path outside the allowed
// roots throws StateError.
RdDirectoryListing RemoteDesktopService::listLocalDirectory(const std::optional<QString> &path) const
{
    return _files.listDirectory(path);
}

std::optional<RdFileAccessRequest> RemoteDesktopService::pendingFileAccessRequest() const
{
    return _file->pendingFileAccessRequest();
}

EventStream<std::optional<RdFileAccessRequest>> RemoteDesktopService::onFileAccessRequestChanged() const
{
    return _file->onFileAccessRequestChanged();
}

void RemoteDesktopService::resolveIncomingFileAccessRequest(RdFileAccessMode mode)
{
    _file->resolveIncomingFileAccessRequest(mode);
}

QCoro::Task<QString> RemoteDesktopService::copyLocalFileToRemote(QString localPath, QString remoteDirectory,
                                                                 bool overwrite, std::optional<QString> targetFileName)
{
    return _transfers->copyLocalFileToRemote(std::move(localPath), std::move(remoteDirectory), overwrite,
                                             std::move(targetFileName));
}

QCoro::Task<QString> RemoteDesktopService::copyRemoteFileToLocal(QString localDirectory, QString remotePath,
                                                                 bool overwrite, std::optional<QString> targetFileName)
{
    return _transfers->copyRemoteFileToLocal(std::move(localDirectory), std::move(remotePath), overwrite,
                                             std::move(targetFileName));
}

QCoro::Task<> RemoteDesktopService::cancelFileTransfer()
{
    return _transfers->cancelFileTransfer();
}

// A hint below 1 clears the bitrate instead of setting it: 2500 is passed on as 2500, 0 as no
// value. On the viewer's side there is no capture, so the hint is merely logged.
void RemoteDesktopService::_applyQualityHint(int maxBitrate)
{
    if (!_link->connection()) {
        return;
    }
    if (_capture) {
        _capture->setVideoBitrate(maxBitrate >= 1 ? std::optional(maxBitrate) : std::nullopt);
    }
    qCInfo(logRd).noquote() << QStringLiteral("rd quality hint applied: maxBitrate=") + QString::number(maxBitrate);
}

// ---------------------------------------------------------------------------------------------
// Ending

QCoro::Task<> RemoteDesktopService::_disposeSession(bool emitEnded)
{
    // Callers hold the session lock, since members are emptied one after another with waits in
    // between.
    QPointer<RemoteDesktopService> self(this);
    // Stopped first, so that the reconnect deadline cannot pass and ask for another end during the
    // teardown.
    _link->cancelReconnect();
    // Closing the link can report the file channel closed while the session still counts as live.
    // The flag makes the openChanged handler give up the copy then, instead of keeping it for a
    // reconnect.
    _disposingSession = true;
    _transfers->abortPending(QStringLiteral("Remote desktop file channel closed."), false);
    co_await _link->close();
    if (!self) {
        co_return;
    }
    _disposingSession = false;
    // The member is emptied before the wait below, so a quality hint arriving meanwhile does not
    // reach a capture being disposed.
    if (auto capture = std::exchange(_capture, nullptr)) {
        _link->setLocalCapture(nullptr);
        capture->stopTracks();
        co_await capture->dispose();
        if (!self) {
            co_return;
        }
    }
    _link->disposeRemoteDisplay();
    if (auto renderer = std::exchange(_renderer, nullptr)) {
        renderer->setSource(nullptr);
        _link->setRenderer(nullptr);
    }
    // Its destructor releases the keys and buttons the viewer still holds, so they do not stay
    // down on the host.
    _inputHandler.reset();
    _control->reset();
    _file->reset();
    if (_session.current()) {
        _progress.set(std::nullopt);
    }
    // The ended state has to go out before clear(), which removes the snapshot it is written to.
    if (_session.current() && emitEnded) {
        _session.update({.state = RdSessionState::ended,
                         .fileChannelState = RdFileChannelState::unavailable,
                         .fileAccessMode = RdFileAccessMode::none});
    }
    _session.clear();
}

QCoro::Task<> RemoteDesktopService::endSession(bool notifyRemote)
{
    // Calls made during a running end join it, and the first caller's notifyRemote decides. The
    // local copy keeps the run alive, because _end resets the member before it finishes.
    if (const auto running = _runningEnd) {
        co_await running->result();
        co_return;
    }
    const auto run = std::make_shared<SharedRun<void>>(_end(notifyRemote));
    // An end that had nothing to wait for is over already.
    if (!run->isDone()) {
        // Storing a finished run would be wrong: _end has already done its reset, so the run would
        // stay, and each later endSession would join it and end nothing.
        _runningEnd = run;
    }
    co_await run->result();
}

QCoro::Task<> RemoteDesktopService::_end(bool notifyRemote)
{
    QPointer<RemoteDesktopService> self(this);
    // Held back rather than thrown on at once, so that _runningEnd is reset after a failure too
    // and the next end starts afresh.
    std::exception_ptr failure;
    try {
        std::optional<QString> callId;
        {
            // The inner block frees the lock before the hang-up is sent, so a slow notification
            // does not hold up a new start.
            const auto lock = co_await _sessionSteps.lock(sessionKey);
            if (self) {
                // Read under the lock and before the teardown clears the session, so the hang-up
                // names the call that was really ended.
                callId = _session.current() ? std::optional(_session.current()->callId) : std::nullopt;
                co_await _disposeSession(true);
            }
        }
        // Without a session there is no call to name, and the peer is not notified.
        if (self && notifyRemote && callId) {
            co_await _onHangup(*callId);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        _runningEnd.reset();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> RemoteDesktopService::dispose()
{
    if (_session.isDisposed()) {
        co_return;
    }
    // Marked before the wait, so that new starts and a second dispose() return at once while the
    // end is running.
    _session.markDisposed();
    QPointer<RemoteDesktopService> self(this);
    co_await endSession(false);
    if (self) {
        // The feeds close last, since the teardown still updates the session and the progress.
        _session.closeFeeds();
        _progress.close();
    }
}
