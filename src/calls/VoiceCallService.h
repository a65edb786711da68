#pragma once

#include "calls/CallSignalOutbound.h"
#include "calls/RemoteSignalQueue.h"
#include "calls/VoiceCallDiagnosticLog.h"
#include "calls/VoiceCallDiagnostics.h"
#include "calls/VoiceCallIceMode.h"
#include "calls/VoiceCallSwitches.h"
#include "calls/VoiceCallTransportSnapshot.h"
#include "calls/rtc/MediaConstraints.h"
#include "calls/rtc/RtcConfiguration.h"
#include "calls/rtc/RtcSessionDescription.h"
#include "platform/EventFeed.h"
#include "platform/TimerHandle.h"
#include "platform/Wakeup.h"
#include "protocol/CallIceServer.h"
#include "protocol/CallSignalEvent.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QScopeGuard>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AudioOutput;
class LocalMediaStream;
class MediaSourceFactory;
class RtcMediaStream;
class RtcPeerConnection;
struct RtcTrackEvent;
class VideoRenderer;

// What the engine captures with, plays to and reads its switches from; by default the devices,
// the system output and the configured call debug switches.
struct VoiceCallServiceOptions
{
    std::shared_ptr<MediaSourceFactory> mediaSources;
    std::shared_ptr<AudioOutput> audioOutput;
    std::function<VoiceCallSwitches()> switches;
};

// The media engine of one-to-one voice and video calls: one peer connection for the one call this
// device takes part in. It captures, exchanges descriptions and candidates through the chat
// service's send-signal callback, falls back to relayed routes when a call does not connect (by
// building a new peer connection: webrtcbin cannot restart ICE), confirms that media flow and
// reports what it sees as transport snapshots.
//
// Event loop thread only. attachCall fails with VoiceCallSetupException; handleRemoteSignal,
// warmUp, endCall and the switches never fail (failures are reported in the state feed or the
// diagnostic events). Timers run on the process clock. After dispose() nothing is emitted.
class VoiceCallService : public QObject
{
    Q_OBJECT
public:
    using SendSignal = std::function<QCoro::Task<>(CallSignalOutbound)>;

    static constexpr std::chrono::milliseconds iceFallbackDelay{8000};
    static constexpr std::chrono::milliseconds statsPollInterval{2000};

    explicit VoiceCallService(SendSignal sendSignal, VoiceCallServiceOptions options = {}, QObject *parent = nullptr);
    ~VoiceCallService() override;

    // Snapshots of the current call; nothing once a call has ended.
    EventStream<std::optional<VoiceCallTransportSnapshot>> onStateChanged() const { return _stateFeed.stream(); }
    // Without error fields; nothing when no call is attached.
    std::optional<VoiceCallTransportSnapshot> currentSnapshot() const;
    VideoRenderer *localVideoRenderer() const { return _localRenderer; }
    VideoRenderer *remoteVideoRenderer() const { return _remoteRenderer; }
    bool hasRemoteVideo() const { return _hasRemoteVideo; }
    // The configuration of the current peer connection.
    std::optional<RtcConfiguration> peerConnectionConfiguration() const;

    // A video call captures and sends the camera too; anything else is a voice call.
    QCoro::Task<> attachCall(QString callId, QList<CallIceServer> iceServers, bool initiateOffer,
                             CallMediaType mediaType);
    QCoro::Task<> handleRemoteSignal(CallSignalEvent signal);
    QCoro::Task<> warmUp(CallMediaType mediaType);
    QCoro::Task<> endCall();
    QCoro::Task<> dispose();
    QCoro::Task<> setMuted(bool muted);
    QCoro::Task<> setSpeakerOn(bool speakerOn);
    // The report of the current call, else the one captured when the last call ended.
    QCoro::Task<std::optional<VoiceCallDiagnostics>> collectDiagnostics();

    // The capture constraints of a call.
    static MediaConstraints buildUserMediaConstraints(bool wantsVideo);

private:
    bool _isVideoCall() const { return _mediaType == CallMediaType::video; }
    bool _isCurrent(const QString &callId, const RtcPeerConnection *connection) const;
    void _recordDiagnostic(const QString &type, const QJsonObject &data);
    QCoro::Task<std::shared_ptr<LocalMediaStream>> _capture(bool wantsVideo);

    // Peer connections
    void _createPeerConnection(const QString &callId, VoiceCallIceMode mode, const RtcConfiguration &configuration);
    QCoro::Task<> _replacePeerConnection(QString callId, VoiceCallIceMode mode, RtcConfiguration configuration);
    void _bindPeerConnection(RtcPeerConnection *connection, const QString &callId);
    // Counts a release of call media until the returned guard goes; dispose() waits for them all.
    [[nodiscard]] QScopeGuard<std::function<void()>> _releaseInFlight();
    QCoro::Task<> _sendLocalCandidate(QString callId, RtcIceCandidate candidate);
    QCoro::Task<> _sendLocalDescription(QString callId, CallSignalType signalType, QString sdp);
    void _handleRemoteTrack(const QString &callId, const RtcTrackEvent &event);
    void _handleRemoteStream(const std::shared_ptr<RtcMediaStream> &stream);
    QCoro::Task<> _handlePeerConnectionStateChange(QString callId, QString reason);

    // Signals
    QCoro::Task<> _applyRemoteSignal(CallSignalEvent signal);
    QCoro::Task<> _applyRemoteOffer(QString callId, QString sdp);
    QCoro::Task<> _flushPendingRemoteSignals(QString callId);
    QCoro::Task<> _flushPendingRemoteCandidates(QString callId);

    // States
    VoiceCallTransportState _mapConnectionState() const;
    VoiceCallTransportState _mapIceConnectionState() const;
    VoiceCallTransportState _currentTransportState() const;
    void _emitState(VoiceCallTransportState state, std::optional<VoiceCallErrorCode> errorCode = std::nullopt,
                    std::optional<QString> errorText = std::nullopt);
    void _emitCurrentState() { _emitState(_currentTransportState()); }

    // Fallback and recovery
    void _scheduleIceFallback(const QString &callId);
    QCoro::Task<> _attemptIceRecovery(QString reason);

    // Statistics and diagnostics
    void _startIceDiagnosticsPolling(const QString &callId);
    void _schedulePoll(const QString &callId);
    QCoro::Task<> _refreshIceRoute(QString reason);
    QCoro::Task<VoiceCallDiagnostics> _buildDiagnosticsPayload();

    // Local media
    void _applyLocalTrackState();
    void _ensureVideoRenderers();

    SendSignal _sendSignal;
    std::shared_ptr<MediaSourceFactory> _mediaSources;
    std::shared_ptr<AudioOutput> _audioOutput;
    std::function<VoiceCallSwitches()> _switches;

    EventFeed<std::optional<VoiceCallTransportSnapshot>> _stateFeed;
    std::unique_ptr<RtcPeerConnection> _peerConnection;
    std::shared_ptr<LocalMediaStream> _localStream;
    std::shared_ptr<RtcMediaStream> _remoteStream;
    QList<RtcIceCandidate> _pendingRemoteCandidates;
    // The current connection's candidates wait until its offer or answer has gone out.
    bool _localDescriptionSent = false;
    QList<RtcIceCandidate> _unsentLocalCandidates;
    RemoteSignalQueue _pendingRemoteSignals;
    VideoRenderer *_localRenderer = nullptr;
    VideoRenderer *_remoteRenderer = nullptr;
    std::unique_ptr<TimerHandle> _statsPollTimer;
    std::unique_ptr<TimerHandle> _iceFallbackTimer;
    std::optional<QString> _callId;
    std::optional<CallMediaType> _mediaType;
    bool _speakerOn = false;
    bool _muted = false;
    bool _hasRemoteAudio = false;
    bool _hasRemoteVideo = false;
    bool _mediaFlowConfirmed = false;
    bool _remoteDescriptionApplied = false;
    bool _awaitingRemoteAnswer = false;
    bool _disposed = false;
    // Connections and captures still being released (an ended call's, or a connection a recovery
    // replaced); disposal waits for them, so the microphone, camera and pipelines go before the
    // service does.
    int _releasesInFlight = 0;
    Wakeup _releaseDone;
    bool _iceRecoveryInFlight = false;
    // Counts recovery attempts: one that ends clears the flag only while no later one has started.
    quint64 _iceRecoveryAttempt = 0;
    bool _pollWholeCall = false;
    std::optional<VoiceCallIceRouteSnapshot> _iceRoute;
    QList<CallIceServer> _iceServers;
    VoiceCallIceMode _iceMode = VoiceCallIceMode::normal;
    bool _iceModeForced = false;
    bool _controlsIceRecovery = false;
    VoiceCallTransportState _lastState = VoiceCallTransportState::idle;
    VoiceCallDiagnosticLog _events;
    std::optional<VoiceCallDiagnostics> _lastDiagnostics;
};
