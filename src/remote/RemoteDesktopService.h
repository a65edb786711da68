#pragma once

#include "calls/CallSignalOutbound.h"
#include "platform/EventStream.h"
#include "platform/KeyedAsyncMutex.h"
#include "platform/SharedRun.h"
#include "protocol/CallIceServer.h"
#include "remote/RdDirectoryListing.h"
#include "remote/RdFileAccess.h"
#include "remote/RdFileTransferSnapshot.h"
#include "remote/RdPartialFiles.h"
#include "remote/RdTransferProgress.h"
#include "remote/RdSessionHolder.h"
#include "remote/RemoteDesktopFileSystemHelper.h"
#include "remote/RdSessionSnapshot.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class DesktopClipboardService;
class HostMethodChannel;
class LocalMediaStream;
class RdControlChannel;
class RdFileChannel;
class RdClipboardFiles;
class RdFileTransfers;
class RdInputChannel;
class RdPeerLink;
class RdRtcFactory;
class RdScreenSource;
class RemoteDesktopInputHandler;
class RtcDataChannel;
class RtcPeerConnection;
class TextClipboard;
class VideoRenderer;

// What the engine is built with; by default the real WebRTC objects, the screens of the X display
// that DISPLAY names, the process's host code channels, the system clipboard and the process clock.
struct RemoteDesktopServiceOptions
{
    std::shared_ptr<RdRtcFactory> rtc;
    std::shared_ptr<RdScreenSource> screens;
    // "talvo.desktop_remote/methods", where a host injects the viewer's input.
    std::shared_ptr<HostMethodChannel> remoteHostChannel;
    std::shared_ptr<DesktopClipboardService> clipboard;
    std::shared_ptr<TextClipboard> textClipboard;
    Clock *clock = nullptr;
    // This side's profile folder and the program's folders; by default from the environment.
    std::optional<RdFileRootsSource> fileRoots;
    // Where partial files of transfers live (under the temporary root); by default the active profile's.
    ProfileRoots profileRoots;
};

// The remote desktop engine of one chat service: at most one session at a time, as viewer (sees
// and controls the other screen) or host (shares its first screen, takes the viewer's input). The
// chat service hands it a hang-up and a send-signal callback, starts and ends sessions and passes
// the call's signals on; the screens read the session feed.
//
// Collaborators: the session and its feeds (RdSessionHolder), the peer connection with its
// signalling and reconnects (RdPeerLink), the three data channels (RdInputChannel,
// RdControlChannel, RdFileChannel) and on a host the input injection (RemoteDesktopInputHandler).
// Starting, ending and disposing run one at a time; only one end runs at once, and a second
// endSession waits for it. Event loop thread only. After dispose() nothing is emitted.
class RemoteDesktopService : public QObject
{
    Q_OBJECT
public:
    using HangUp = std::function<QCoro::Task<>(QString callId)>;
    using SendSignal = std::function<QCoro::Task<>(CallSignalOutbound)>;

    RemoteDesktopService(HangUp onHangup, SendSignal sendSignal, RemoteDesktopServiceOptions options = {},
                         QObject *parent = nullptr);
    ~RemoteDesktopService() override;

    std::optional<RdSessionSnapshot> currentSession() const { return _session.current(); }
    // Every change of the session from now on.
    EventStream<std::optional<RdSessionSnapshot>> onStateChanged() const { return _session.stateChanges(); }
    // On a host, each input message of the viewer as it came.
    EventStream<QString> onInputEvent() const { return _session.inputEvents(); }

    // Viewer, once the call exists on the server: a pending session (the same call's session keeps
    // its connection and only turns pending).
    QCoro::Task<> beginOutgoingRequest(QString callId, QString peerName, qint64 peerUin);
    // Viewer, when the call becomes active: builds the connection and offers. A failure ends the
    // session record with its text and is not thrown.
    QCoro::Task<> startAsViewer(QString callId, QList<CallIceServer> iceServers, QString peerName, qint64 peerUin);
    // Host, as the call is accepted: captures the first screen and waits for the offer. `holding`
    // runs as soon as the session takes the call's signals, before the capture starts: the accept may
    // go out then, and the viewer's offer waits here until the capture is ready. A failure ends the
    // session record with its text and is thrown.
    QCoro::Task<> acceptAsHost(QString callId, QList<CallIceServer> iceServers, QString peerName, qint64 peerUin,
                               std::function<void()> holding = {});
    // One signal of the session's call; a failed send of the answer is thrown.
    QCoro::Task<> handleRemoteSignal(CallSignalType signalType, std::optional<QString> sdp,
                                     std::optional<QString> candidate, std::optional<QString> sdpMid,
                                     std::optional<int> sdpMLineIndex);
    // Ends the session (emitting it ended) and, when notifyRemote, hangs its call up.
    QCoro::Task<> endSession(bool notifyRemote = true);
    // Ends the session without notifying or emitting, and closes the feeds.
    QCoro::Task<> dispose();

    // Viewer: one input message on "rd-input" when it is open; dropped otherwise.
    void sendInputEvent(const QJsonObject &message);
    // One control message on "rd-control" when it is open; dropped otherwise.
    void sendControlMessage(const QJsonObject &message);
    // Viewer only (else StateError): asks the host for its clipboard, applied here when it answers.
    QCoro::Task<> requestRemoteClipboardToLocal();
    // Viewer: copies the files to the host and puts them on the host's clipboard.
    QCoro::Task<> syncClipboardFilesToRemote(QStringList paths);

    // Viewer: the host's listing of a folder, or its roots for none; asks for access first when
    // the host granted none yet.
    QCoro::Task<RdDirectoryListing> listRemoteDirectory(std::optional<QString> path = std::nullopt);
    // This side's own listing, without any session.
    RdDirectoryListing listLocalDirectory(const std::optional<QString> &path = std::nullopt) const;
    // Host: the viewer's request for its files waiting for the user's answer, and every change of it.
    std::optional<RdFileAccessRequest> pendingFileAccessRequest() const;
    EventStream<std::optional<RdFileAccessRequest>> onFileAccessRequestChanged() const;
    // Host: answers the waiting request; a failed send is thrown.
    void resolveIncomingFileAccessRequest(RdFileAccessMode mode);

    // Viewer: copies a local file into a host folder (a taken name gets a number unless
    // overwriting); the final host path. One copy at a time; it survives a reconnect.
    QCoro::Task<QString> copyLocalFileToRemote(QString localPath, QString remoteDirectory, bool overwrite = false,
                                               std::optional<QString> targetFileName = std::nullopt);
    // Viewer: copies a host file into a local folder; the final local path. Resumes after a
    // reconnect from the bytes already here.
    QCoro::Task<QString> copyRemoteFileToLocal(QString localDirectory, QString remotePath, bool overwrite = false,
                                               std::optional<QString> targetFileName = std::nullopt);
    // Cancels whatever transfer is active.
    QCoro::Task<> cancelFileTransfer();
    // Viewer: the current transfer and every change of it; the finished ones, newest first.
    std::optional<RdFileTransferSnapshot> currentFileTransfer() const { return _progress.current(); }
    EventStream<std::optional<RdFileTransferSnapshot>> onFileTransferChanged() const { return _progress.changes(); }
    QList<RdFileTransferSnapshot> transferHistory() const { return _progress.history(); }
    EventStream<QList<RdFileTransferSnapshot>> onFileTransferHistoryChanged() const
    {
        return _progress.historyChanges();
    }

private:
    // Tests reach the channels and the connection past the engine's own checks.
    friend class RemoteDesktopServiceProbe;

    QCoro::Task<> _disposeSession(bool emitEnded);
    // Waits for the session steps before it, disposes the current session quietly and keeps the
    // ICE servers for the next one; the steps stay held for the caller. None once disposed or gone.
    QCoro::Task<std::optional<KeyedAsyncMutex::Lock>> _replaceSession(QList<CallIceServer> iceServers);
    QCoro::Task<> _end(bool notifyRemote);
    RdSessionSnapshot _newSnapshot(const QString &callId, const QString &peerName, qint64 peerUin, RdRole role,
                                   RdSessionState state) const;
    void _bindChannel(RtcPeerConnection *connection, const std::shared_ptr<RtcDataChannel> &channel);
    void _onConnectionClosed();
    void _applyQualityHint(int maxBitrate);

    HangUp _onHangup;
    std::shared_ptr<RdRtcFactory> _rtc;
    std::shared_ptr<RdScreenSource> _screens;
    std::shared_ptr<HostMethodChannel> _remoteHostChannel;
    std::shared_ptr<DesktopClipboardService> _clipboard;
    std::shared_ptr<TextClipboard> _textClipboard;
    Clock &_clock;
    RemoteDesktopFileSystemHelper _files;
    RdPartialFiles _partials;
    RdTransferProgress _progress;

    RdSessionHolder _session;
    RdPeerLink *_link;
    RdInputChannel *_input;
    RdControlChannel *_control;
    RdFileChannel *_file;
    std::unique_ptr<RdFileTransfers> _transfers;
    std::unique_ptr<RdClipboardFiles> _clipboardFiles;
    bool _disposingSession = false;
    KeyedAsyncMutex _sessionSteps;
    std::shared_ptr<SharedRun<void>> _runningEnd;
    std::shared_ptr<LocalMediaStream> _capture;
    std::shared_ptr<VideoRenderer> _renderer;
    std::unique_ptr<RemoteDesktopInputHandler> _inputHandler;
    Subscription _resumeOnActive;
};
