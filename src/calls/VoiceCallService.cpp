/*
 * Runs one voice or video call at a time over a peer connection: captures local media, exchanges
 * descriptions and candidates through the send function it is given, and publishes snapshots of
 * the state. attachCall sets the call up and then applies signals that came early; later ones
 * enter through handleRemoteSignal. Connection events and a poll timer feed _refreshIceRoute,
 * while failures and the fallback timer lead to _attemptIceRecovery, which swaps in a new
 * connection. The longer methods are coroutines that may lose the call, the connection or the
 * service at an await, so they recheck them afterwards through QPointer and _isCurrent.
 */
#include "calls/VoiceCallService.h"

#include "calls/VoiceCallErrors.h"
#include "calls/VoiceCallIcePolicy.h"
#include "calls/VoiceCallSetupException.h"
#include "calls/VoiceCallStats.h"
#include "calls/rtc/AudioOutput.h"
#include "calls/rtc/GstSupport.h"
#include "calls/rtc/LocalMediaStream.h"
#include "calls/rtc/MediaSourceFactory.h"
#include "calls/rtc/RtcMediaStream.h"
#include "calls/rtc/RtcPeerConnection.h"
#include "calls/rtc/SdpTransportIdentity.h"
#include "calls/rtc/VideoRenderer.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "platform/Log.h"

#include <QJsonArray>
#include <QPointer>
#include <QScopeGuard>

namespace {

QString modeName(VoiceCallIceMode mode)
{
    return voiceCallIceModeName(mode);
}

bool hasText(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

QList<VoiceCallTrackInfo> trackInfos(const std::shared_ptr<RtcMediaStream> &stream)
{
    QList<VoiceCallTrackInfo> infos;
    if (stream) {
        for (const auto &tracks : {stream->audioTracks(), stream->videoTracks()}) {
            for (const auto &track : tracks) {
                infos.append({track->id(), rtcMediaKindName(track->kind()), track->enabled()});
            }
        }
    }
    return infos;
}

// Folds the peer connection's states into the call's own. Disconnected counts as failed, so a
// dropped link already leads to recovery through _handlePeerConnectionStateChange. States not
// listed, such as created, mean that the other side is still awaited. Without a connection the
// state argument is ignored.
VoiceCallTransportState mapPeerState(bool exists, RtcPeerConnectionState state)
{
    if (!exists) {
        return VoiceCallTransportState::idle;
    }
    switch (state) {
    case RtcPeerConnectionState::connected:
        return VoiceCallTransportState::connected;
    case RtcPeerConnectionState::connecting:
        return VoiceCallTransportState::connecting;
    case RtcPeerConnectionState::failed:
    case RtcPeerConnectionState::disconnected:
    case RtcPeerConnectionState::closed:
        return VoiceCallTransportState::failed;
    default:
        return VoiceCallTransportState::waitingRemote;
    }
}

VoiceCallTransportState mapIceState(bool exists, RtcIceConnectionState state)
{
    if (!exists) {
        return VoiceCallTransportState::idle;
    }
    switch (state) {
    case RtcIceConnectionState::connected:
    case RtcIceConnectionState::completed:
        return VoiceCallTransportState::connected;
    case RtcIceConnectionState::checking:
        return VoiceCallTransportState::connecting;
    case RtcIceConnectionState::failed:
    case RtcIceConnectionState::disconnected:
    case RtcIceConnectionState::closed:
        return VoiceCallTransportState::failed;
    default:
        return VoiceCallTransportState::waitingRemote;
    }
}

// Merges both layers in order of precedence: idle, failed, connected, connecting, waiting. A
// failure of either layer outweighs the other's connection. Connected needs a connected layer,
// confirmed media flow and a remote track: with both layers connected but mediaFlowConfirmed
// false, the result stays connecting until a statistics read confirms the media.
VoiceCallTransportState resolveTransportState(VoiceCallTransportState connection, VoiceCallTransportState ice,
                                              bool mediaFlowConfirmed, bool hasRemoteMedia)
{
    using S = VoiceCallTransportState;
    if (connection == S::idle && ice == S::idle) {
        return S::idle;
    }
    if (connection == S::failed || ice == S::failed) {
        return S::failed;
    }
    const bool eitherConnected = connection == S::connected || ice == S::connected;
    if (eitherConnected && mediaFlowConfirmed && hasRemoteMedia) {
        return S::connected;
    }
    if (eitherConnected || connection == S::connecting || ice == S::connecting) {
        return S::connecting;
    }
    return S::waitingRemote;
}

} // namespace

// Missing options fall back to defaults. The switches are kept as a function and called again at
// each use, but the ICE mode follows the values that attachCall read.
VoiceCallService::VoiceCallService(SendSignal sendSignal, VoiceCallServiceOptions options, QObject *parent)
    : QObject(parent), _sendSignal(std::move(sendSignal)),
      _mediaSources(options.mediaSources ? options.mediaSources : std::make_shared<MediaSourceFactory>()),
      _audioOutput(options.audioOutput ? options.audioOutput : AudioOutput::system()),
      _switches(options.switches ? options.switches : &VoiceCallSwitches::configured)
{}

VoiceCallService::~VoiceCallService() = default;

MediaConstraints VoiceCallService::buildUserMediaConstraints(bool wantsVideo)
{
    MediaConstraints constraints;
    constraints.audio = MediaConstraints::Audio{};
    if (wantsVideo) {
        constraints.video = MediaConstraints::Video{};
    }
    return constraints;
}

// _lastState is the state published last, not one worked out afresh from the connection. The two
// empty fields at the end are the error code and text: a failure's details travel only in the
// snapshot that _emitState publishes at that moment.
std::optional<VoiceCallTransportSnapshot> VoiceCallService::currentSnapshot() const
{
    if (!_callId) {
        return std::nullopt;
    }
    return VoiceCallTransportSnapshot{*_callId,        _lastState, _muted,       _speakerOn,  _hasRemoteAudio,
                                      _hasRemoteVideo, _iceRoute,  std::nullopt, std::nullopt};
}

std::optional<RtcConfiguration> VoiceCallService::peerConnectionConfiguration() const
{
    return _peerConnection ? std::optional<RtcConfiguration>(_peerConnection->configuration()) : std::nullopt;
}

// The check made after an await: the service still runs, the same call is attached and the same
// connection serves it. The last operand matters when there is no connection, since null would
// otherwise equal null and count as current. It reads members, so callers test their QPointer
// first.
bool VoiceCallService::_isCurrent(const QString &callId, const RtcPeerConnection *connection) const
{
    return !_disposed && _callId == callId && _peerConnection.get() == connection && connection;
}

void VoiceCallService::_recordDiagnostic(const QString &type, const QJsonObject &data)
{
    _events.record(type, data);
}

QCoro::Task<std::shared_ptr<LocalMediaStream>> VoiceCallService::_capture(bool wantsVideo)
{
    co_return co_await _mediaSources->capture(buildUserMediaConstraints(wantsVideo));
}

// ---------------------------------------------------------------------------------------------
// Attaching, warm-up, ending

QCoro::Task<> VoiceCallService::attachCall(QString callId, QList<CallIceServer> iceServers, bool initiateOffer,
                                           CallMediaType mediaType)
{
    if (_disposed) {
        co_return;
    }
    QPointer<VoiceCallService> self(this);
    // A different call is ended first, which releases its media and connection. Attaching the same
    // call again skips this, and the stream and connection it already has are reused below.
    if (_callId && *_callId != callId) {
        co_await endCall();
        if (!self || _disposed) {
            co_return;
        }
    }
    _pendingRemoteSignals.dropAllBut(callId);

    const VoiceCallSwitches switches = _switches();
    _callId = callId;
    _mediaType = mediaType;
    _muted = false;
    _speakerOn = mediaType == CallMediaType::video;
    _hasRemoteAudio = _hasRemoteVideo = _mediaFlowConfirmed = _remoteDescriptionApplied = _awaitingRemoteAnswer =
        _iceRecoveryInFlight = false;
    _iceRoute.reset();
    _iceServers = iceServers;
    // The offering side alone drives fallback. The other side follows when _applyRemoteOffer sees
    // an offer from a new connection, so the two do not both start a recovery with crossing
    // offers.
    _controlsIceRecovery = initiateOffer;
    // forceTurns wins when both switches are set, giving secureRelay. A forced mode is kept for
    // the whole call: _scheduleIceFallback sets no timer and _attemptIceRecovery returns at once
    // when _iceModeForced is set.
    _iceMode = switches.forceTurns ? VoiceCallIceMode::secureRelay
        : switches.forceRelay      ? VoiceCallIceMode::relay
                                   : VoiceCallIceMode::normal;
    _iceModeForced = switches.forceTurns || switches.forceRelay;
    _pollWholeCall = switches.any();
    _lastDiagnostics.reset();
    _pendingRemoteCandidates.clear();

    QJsonArray serverUrls;
    for (const CallIceServer &server : iceServers) {
        serverUrls.append(server.url);
    }
    _recordDiagnostic(QStringLiteral("attach_call"),
                      {{QStringLiteral("callId"), callId},
                       {QStringLiteral("initiateOffer"), initiateOffer},
                       {QStringLiteral("mediaType"), int(mediaType)},
                       {QStringLiteral("iceServers"), serverUrls},
                       {QStringLiteral("iceMode"), modeName(_iceMode)}});
    _startIceDiagnosticsPolling(callId);
    _emitState(VoiceCallTransportState::preparing);
    GstSupport::prepareDtlsIdentity();

    const bool wantsVideo = mediaType == CallMediaType::video;
    // Names the stage in progress. The catch block puts it into the diagnostic and the error text,
    // so a failed createOffer ends in " | step=createOffer". A new stage has to set it before its
    // first call that can throw.
    QString step;
    try {
        step = QStringLiteral("configurePlatformAudio");

        step = QStringLiteral("getUserMedia");
        if (!_localStream) {
            auto stream = co_await _capture(wantsVideo);
            // While the devices opened, the call may have ended or given way to another. The new
            // stream then has no owner but this coroutine, which has to dispose of it, even with
            // the service itself gone.
            if (!self || _callId != callId || _disposed) {
                co_await stream->dispose();
                co_return;
            }
            if (!_localStream) {
                _localStream = stream;
            } else {
                co_await stream->dispose();
                if (!self || _callId != callId || _disposed) {
                    co_return;
                }
            }
        }
        _recordDiagnostic(QStringLiteral("local_media_ready"),
                          {{QStringLiteral("audioTracks"), int(_localStream->audioTracks().size())},
                           {QStringLiteral("videoTracks"), int(_localStream->videoTracks().size())},
                           {QStringLiteral("wantsVideo"), wantsVideo}});

        step = QStringLiteral("createPeerConnection");
        if (!_peerConnection) {
            _createPeerConnection(callId, _iceMode,
                                  VoiceCallIcePolicy::configurationFor(_iceServers, _iceMode, _iceMode));
        }

        step = QStringLiteral("scheduleIceFallback");
        _scheduleIceFallback(callId);

        if (wantsVideo) {
            step = QStringLiteral("ensureVideoRenderers");
            _ensureVideoRenderers();
            _localRenderer->setSource(_localStream);
        } else {
            step = QStringLiteral("clearVideoRenderers");
            for (VideoRenderer *renderer : {_localRenderer, _remoteRenderer}) {
                if (renderer) {
                    renderer->setSource(nullptr);
                }
            }
        }

        step = QStringLiteral("applyLocalTrackState");
        // warmUp leaves its tracks disabled; this step lets a warmed-up microphone and camera
        // send, and it honours a mute set while the devices were opening.
        _applyLocalTrackState();

        step = QStringLiteral("applyAudioSettings");

        _emitState(VoiceCallTransportState::waitingRemote);

        if (initiateOffer) {
            RtcPeerConnection *connection = _peerConnection.get();
            step = QStringLiteral("createOffer");
            const RtcOfferOptions offerOptions{true, wantsVideo};
            const RtcSessionDescription offer = co_await connection->createOffer(offerOptions);
            if (!self || !_isCurrent(callId, connection)) {
                co_return;
            }
            _recordDiagnostic(QStringLiteral("local_offer_created"),
                              {{QStringLiteral("sdpLength"), int(offer.sdp.size())}});

            step = QStringLiteral("setLocalDescription");
            co_await connection->setLocalDescription(offer);
            if (!self || !_isCurrent(callId, connection)) {
                co_return;
            }
            // Set before the offer is sent: the answer can arrive while the send is still awaited,
            // and without the flag _applyRemoteSignal would ignore it as a duplicate.
            _awaitingRemoteAnswer = true;

            step = QStringLiteral("sendOffer");
            co_await _sendLocalDescription(callId, CallSignalType::offer, offer.sdp);
            if (!self || _callId != callId) {
                co_return;
            }
        }

        step = QStringLiteral("flushPendingRemoteSignals");
        // An offer that arrived before the connection existed is answered here. Because this runs
        // inside the try block, its failure counts as a set-up failure and reaches the caller,
        // unlike one in handleRemoteSignal.
        co_await _flushPendingRemoteSignals(callId);
    } catch (...) {
        // With the service gone there is no member left to report through, so the original
        // exception goes on unchanged. Otherwise it is normalised, recorded, published as a failed
        // state and thrown again with the step attached. The call stays attached until endCall.
        const std::exception_ptr error = std::current_exception();
        if (!self) {
            throw;
        }
        const VoiceCallSetupException normalized = VoiceCallErrors::normalizeSetupError(error, wantsVideo);
        const QString text = VoiceCallErrors::diagnosticErrorText(normalized, error, _switches().callDiagnostics);
        _recordDiagnostic(QStringLiteral("setup_failed"),
                          {{QStringLiteral("step"), step}, {QStringLiteral("error"), text}});
        const QString withStep = text + QStringLiteral(" | step=") + step;
        _emitState(VoiceCallTransportState::failed, normalized.code(), withStep);
        throw VoiceCallSetupException(normalized.code(), withStep);
    }
}

// Opens the devices ahead of attachCall, which then finds the stream ready. A failure is only
// recorded: _localStream stays empty and attachCall captures again, where the error does count. If
// another stream was stored while this one opened, the late one is released.
QCoro::Task<> VoiceCallService::warmUp(CallMediaType mediaType)
{
    if (_disposed) {
        co_return;
    }
    // While it rings: the answer then connects without waiting for the certificate.
    GstSupport::prepareDtlsIdentity();
    if (_localStream) {
        co_return;
    }
    QPointer<VoiceCallService> self(this);
    try {
        auto stream = co_await _capture(mediaType == CallMediaType::video);
        if (!self || _disposed || _localStream) {
            co_await stream->dispose();
            co_return;
        }
        // The devices are open, but their tracks stay off until attachCall runs
        // _applyLocalTrackState.
        for (const auto &track : stream->tracks()) {
            track->setEnabled(false);
        }
        _localStream = stream;
        _recordDiagnostic(QStringLiteral("warm_up_ready"),
                          {{QStringLiteral("audioTracks"), int(stream->audioTracks().size())},
                           {QStringLiteral("videoTracks"), int(stream->videoTracks().size())}});
    } catch (...) {
        if (self) {
            _recordDiagnostic(QStringLiteral("warm_up_failed"),
                              {{QStringLiteral("error"), describeException(std::current_exception())}});
        }
    }
}

// Works in three stages: collect diagnostics, reset the members without an await in between, then
// close the connection and the media. Signals or another attachCall can therefore run while the
// closing is still awaited and find an idle service. Without a call it still releases a stream
// left by warmUp.
QCoro::Task<> VoiceCallService::endCall()
{
    QPointer<VoiceCallService> self(this);
    if (_callId) {
        const QString callId = *_callId;
        _recordDiagnostic(QStringLiteral("end_call"), {{QStringLiteral("callId"), callId}});
        try {
            // Has to come before the reset below, since the report reads the call's fields and the
            // live connection. It is kept in _lastDiagnostics, where collectDiagnostics finds it
            // once the call is gone. An error here is logged and does not stop the call from
            // ending.
            auto diagnostics = co_await _buildDiagnosticsPayload();
            if (!self) {
                co_return;
            }
            _lastDiagnostics = diagnostics;
        } catch (...) {
            if (!self) {
                co_return;
            }
            qCWarning(logCall).noquote() << logLine(QStringLiteral("captureDiagnosticsBeforeEnd failed"),
                                                    {{QStringLiteral("call"), callId}})
                                         << describeException(std::current_exception());
        }
    }
    _statsPollTimer.reset();
    _iceFallbackTimer.reset();
    _pendingRemoteCandidates.clear();
    _pendingRemoteSignals.clear();
    _remoteDescriptionApplied = _awaitingRemoteAnswer = _iceRecoveryInFlight = _hasRemoteAudio = _hasRemoteVideo =
        _mediaFlowConfirmed = false;
    _iceRoute.reset();
    _iceServers.clear();
    _iceMode = VoiceCallIceMode::normal;
    _iceModeForced = _controlsIceRecovery = false;
    _mediaType.reset();
    _muted = _speakerOn = false;
    for (VideoRenderer *renderer : {_localRenderer, _remoteRenderer}) {
        if (renderer) {
            renderer->setSource(nullptr);
        }
    }
    // Moved out before the closing is awaited: the handlers in _bindPeerConnection compare against
    // _peerConnection, so events fired while the old connection closes are ignored, and a new call
    // can fill both members without this release touching them.
    auto connection = std::move(_peerConnection);
    _remoteStream.reset();
    auto localStream = std::move(_localStream);
    _callId.reset();
    _lastState = VoiceCallTransportState::idle;
    if (!_disposed) {
        _stateFeed.publish(std::nullopt);
    }
    if (!connection && !localStream) {
        co_return;
    }
    const auto released = _releaseInFlight();
    if (connection) {
        co_await connection->close();
    }
    if (localStream) {
        localStream->stopTracks();
        co_await localStream->dispose();
    }
}

// Setting _disposed first lets coroutines that check it stop after their await and keeps
// _emitState silent. Then it ends the call, waits for releases started earlier, and only after
// that closes the feed and deletes the renderers. A second call returns at once, without waiting
// for the first to finish.
QCoro::Task<> VoiceCallService::dispose()
{
    if (_disposed) {
        co_return;
    }
    _disposed = true;
    QPointer<VoiceCallService> self(this);
    co_await endCall();
    // A call the other side ended may still be releasing its media.
    while (self && _releasesInFlight > 0) {
        // With two releases in flight, the first to end leaves the counter at 1 and the loop waits
        // again.
        co_await _releaseDone.wait();
    }
    if (!self) {
        co_return;
    }
    _stateFeed.close();
    delete std::exchange(_localRenderer, nullptr);
    delete std::exchange(_remoteRenderer, nullptr);
}

// Tracks are switched off, not stopped, so unmuting needs no new capture. With no stream yet only
// the flag changes, and an attachCall in progress applies it once the devices are open.
QCoro::Task<> VoiceCallService::setMuted(bool muted)
{
    _muted = muted;
    _recordDiagnostic(QStringLiteral("set_muted"), {{QStringLiteral("value"), muted}});
    _applyLocalTrackState();
    _emitCurrentState();
    co_return;
}

QCoro::Task<> VoiceCallService::setSpeakerOn(bool speakerOn)
{
    _speakerOn = speakerOn;
    _recordDiagnostic(QStringLiteral("set_speaker"), {{QStringLiteral("value"), speakerOn}});
    _emitCurrentState();
    co_return;
}

void VoiceCallService::_applyLocalTrackState()
{
    if (!_localStream) {
        return;
    }
    for (const auto &track : _localStream->audioTracks()) {
        track->setEnabled(!_muted);
    }
    for (const auto &track : _localStream->videoTracks()) {
        track->setEnabled(_isVideoCall());
    }
}

// Created on first need and then kept for later calls: endCall only takes their source away, and
// dispose deletes them. As children of the service they also go with it if dispose never ran.
void VoiceCallService::_ensureVideoRenderers()
{
    if (!_localRenderer) {
        _localRenderer = new VideoRenderer(this);
    }
    if (!_remoteRenderer) {
        _remoteRenderer = new VideoRenderer(this);
    }
}

// ---------------------------------------------------------------------------------------------
// Peer connections

void VoiceCallService::_createPeerConnection(const QString &callId, VoiceCallIceMode mode,
                                             const RtcConfiguration &configuration)
{
    const VoiceCallSwitches switches = _switches();
    qCInfo(logCall).noquote() << logLine(QStringLiteral("peerConnectionConfig"),
                                         {{QStringLiteral("call"), callId},
                                          {QStringLiteral("mode"), modeName(mode)},
                                          {QStringLiteral("forceRelay"), switches.forceRelay},
                                          {QStringLiteral("forceTurns"), switches.forceTurns},
                                          {QStringLiteral("iceServers"), int(configuration.iceServers.size())}});
    _recordDiagnostic(QStringLiteral("peer_connection_config"),
                      {{QStringLiteral("callId"), callId},
                       {QStringLiteral("mode"), modeName(mode)},
                       {QStringLiteral("iceServerCount"), int(configuration.iceServers.size())},
                       {QStringLiteral("relayPolicyRequested"), mode != VoiceCallIceMode::normal}});
    RtcPeerConnectionOptions options;
    options.audioOutput = _audioOutput;
    options.remoteStreamId = QStringLiteral("remote-") + callId;
    // What the peer says plays here: the microphone's echo canceller takes it out of what is sent back.
    options.echoReference = _localStream ? _localStream->echoReference() : nullptr;
    _peerConnection = std::make_unique<RtcPeerConnection>(configuration, options);
    // The new connection's description has not gone out yet, so its candidates must be held again.
    // Any still waiting belong to an earlier connection and are dropped.
    _localDescriptionSent = false;
    _unsentLocalCandidates.clear();
    if (_localStream) {
        _peerConnection->addStream(_localStream);
    }
    _bindPeerConnection(_peerConnection.get(), callId);
}

QCoro::Task<> VoiceCallService::_replacePeerConnection(QString callId, VoiceCallIceMode mode,
                                                       RtcConfiguration configuration)
{
    // The new connection takes over at once, so that signals arriving meanwhile find it; the old
    // one stops reporting and is torn down after.
    auto old = std::move(_peerConnection);
    // What was known about the remote side belonged to the old connection. With
    // _remoteDescriptionApplied false, new remote candidates are queued until the next
    // description; those queued so far are dropped with the old one.
    _remoteDescriptionApplied = false;
    _pendingRemoteCandidates.clear();
    _mediaFlowConfirmed = false;
    _remoteStream.reset();
    if (_remoteRenderer) {
        _remoteRenderer->setSource(nullptr);
    }
    _createPeerConnection(callId, mode, configuration);
    // Polling may have stopped once media flow was confirmed, so it starts again for the new
    // connection.
    _startIceDiagnosticsPolling(callId);
    if (!old) {
        co_return;
    }
    const auto released = _releaseInFlight();
    co_await old->close();
}

// Counts a release for as long as the returned guard lives. The caller has to keep it in a local
// until its last await, because a discarded guard would end the count at once. dispose waits on
// the counter through _releaseDone.
QScopeGuard<std::function<void()>> VoiceCallService::_releaseInFlight()
{
    ++_releasesInFlight;
    // The service may be gone by the time a release ends.
    return QScopeGuard<std::function<void()>>([self = QPointer<VoiceCallService>(this)] {
        if (self) {
            --self->_releasesInFlight;
            self->_releaseDone.notify();
        }
    });
}

// Each handler first compares its connection with _peerConnection, so late events of a replaced or
// ended connection have no effect. Work that awaits is started detached, since a signal handler
// cannot await it, and the called methods check callId again themselves.
void VoiceCallService::_bindPeerConnection(RtcPeerConnection *connection, const QString &callId)
{
    connect(connection, &RtcPeerConnection::iceCandidate, this,
            [this, connection, callId](const RtcIceCandidate &candidate) {
                if (connection == _peerConnection.get()) {
                    startDetached(_sendLocalCandidate(callId, candidate), QStringLiteral("call.localCandidate"));
                }
            });
    connect(connection, &RtcPeerConnection::track, this, [this, connection, callId](const RtcTrackEvent &event) {
        if (connection == _peerConnection.get()) {
            _handleRemoteTrack(callId, event);
        }
    });
    connect(connection, &RtcPeerConnection::connectionStateChanged, this, [this, connection, callId] {
        if (connection == _peerConnection.get()) {
            startDetached(_handlePeerConnectionStateChange(callId, QStringLiteral("connection")),
                          QStringLiteral("call.connectionState"));
        }
    });
    connect(connection, &RtcPeerConnection::iceConnectionStateChanged, this, [this, connection, callId] {
        if (connection == _peerConnection.get()) {
            startDetached(_handlePeerConnectionStateChange(callId, QStringLiteral("ice")),
                          QStringLiteral("call.iceState"));
        }
    });
}

// Sends an offer or answer and then lets go of the candidates held back for it. If the connection
// was replaced during the send, it stops, because it must not mark the new connection's
// description as sent. If the send throws, the flag stays false and the candidates stay queued.
QCoro::Task<> VoiceCallService::_sendLocalDescription(QString callId, CallSignalType signalType, QString sdp)
{
    QPointer<VoiceCallService> self(this);
    RtcPeerConnection *connection = _peerConnection.get();
    co_await _sendSignal(CallSignalOutbound::description(callId, signalType, sdp));
    if (!self || !_isCurrent(callId, connection) || _localDescriptionSent) {
        co_return;
    }
    // The flag has to change before the loop, because _sendLocalCandidate would otherwise put each
    // candidate back into the queue. With three held candidates, the list is emptied first and
    // three sends are started.
    _localDescriptionSent = true;
    for (const RtcIceCandidate &candidate : std::exchange(_unsentLocalCandidates, {})) {
        startDetached(_sendLocalCandidate(callId, candidate), QStringLiteral("call.localCandidate"));
    }
}

QCoro::Task<> VoiceCallService::_sendLocalCandidate(QString callId, RtcIceCandidate candidate)
{
    if (candidate.candidate.isEmpty() || _callId != callId) {
        co_return;
    }
    // Candidates that overtook their description would reach the other side's old connection.
    if (!_localDescriptionSent) {
        _unsentLocalCandidates.append(candidate);
        co_return;
    }
    // Read after the hold above, so held candidates are judged by the mode in force when they are
    // released. _attemptIceRecovery sets _iceMode before sending its offer, so a host candidate
    // gathered meanwhile is skipped here, while one with " typ relay" goes out.
    const VoiceCallIceMode mode = _iceMode;
    if (mode != VoiceCallIceMode::normal && !VoiceCallIcePolicy::isRelayCandidate(candidate.candidate)) {
        qCDebug(logCall).noquote() << logLine(QStringLiteral("skipLocalIceCandidate"),
                                              {{QStringLiteral("call"), callId},
                                               {QStringLiteral("mode"), modeName(mode)},
                                               {QStringLiteral("candidate"), candidate.candidate}});
        co_return;
    }
    QPointer<VoiceCallService> self(this);
    co_await _sendSignal(
        CallSignalOutbound::iceCandidate(callId, candidate.candidate, candidate.sdpMid, candidate.sdpMLineIndex));
    if (self) {
        _recordDiagnostic(QStringLiteral("local_ice_candidate"),
                          {{QStringLiteral("candidateLength"), int(candidate.candidate.size())},
                           {QStringLiteral("mode"), modeName(mode)}});
    }
}

void VoiceCallService::_handleRemoteTrack(const QString &callId, const RtcTrackEvent &event)
{
    if (_disposed || _callId != callId) {
        return;
    }
    const QString kind = rtcMediaKindName(event.track->kind());
    _recordDiagnostic(QStringLiteral("remote_track"),
                      {{QStringLiteral("kind"), kind}, {QStringLiteral("streamCount"), int(event.streams.size())}});
    // With streams, the first one is used and the flags are read from its tracks. A track without
    // a stream can only set the flag for its kind, which is enough for resolveTransportState to
    // count remote media.
    if (!event.streams.isEmpty()) {
        _handleRemoteStream(event.streams.first());
    } else {
        (event.track->kind() == RtcMediaKind::audio ? _hasRemoteAudio : _hasRemoteVideo) = true;
        _emitCurrentState();
    }
    // webrtcbin adds a track with its first packet: media flows now, not at the next poll.
    if (!_mediaFlowConfirmed) {
        startDetached(_refreshIceRoute(QStringLiteral("track")), QStringLiteral("call.refreshIceRoute"));
    }
}

void VoiceCallService::_handleRemoteStream(const std::shared_ptr<RtcMediaStream> &stream)
{
    _remoteStream = stream;
    _hasRemoteAudio = !stream->audioTracks().isEmpty();
    _hasRemoteVideo = !stream->videoTracks().isEmpty();
    _recordDiagnostic(QStringLiteral("remote_stream"),
                      {{QStringLiteral("audioTracks"), int(stream->audioTracks().size())},
                       {QStringLiteral("videoTracks"), int(stream->videoTracks().size())}});
    if (_hasRemoteVideo) {
        _ensureVideoRenderers();
        _remoteRenderer->setSource(stream);
    } else if (_remoteRenderer) {
        _remoteRenderer->setSource(nullptr);
    }
    _emitCurrentState();
}

// Handles events of either layer but works from both states together. One breakdown can raise both
// events; _iceRecoveryInFlight keeps the second from starting another attempt while the first
// still runs.
QCoro::Task<> VoiceCallService::_handlePeerConnectionStateChange(QString callId, QString reason)
{
    if (_disposed || _callId != callId) {
        co_return;
    }
    const VoiceCallTransportState connection = _mapConnectionState();
    const VoiceCallTransportState ice = _mapIceConnectionState();
    const VoiceCallTransportState resolved =
        resolveTransportState(connection, ice, _mediaFlowConfirmed, _hasRemoteAudio || _hasRemoteVideo);
    _recordDiagnostic(QStringLiteral("peer_state_change"),
                      {{QStringLiteral("reason"), reason},
                       {QStringLiteral("connectionState"), voiceCallTransportStateName(connection)},
                       {QStringLiteral("iceState"), voiceCallTransportStateName(ice)},
                       {QStringLiteral("transportState"), voiceCallTransportStateName(resolved)}});
    // Cancelled only for the fully resolved state. If a layer is connected but no media is
    // confirmed, the timer runs on and its own check decides when it fires.
    if (resolved == VoiceCallTransportState::connected) {
        _iceFallbackTimer.reset();
    }
    _emitState(resolved);
    QPointer<VoiceCallService> self(this);
    co_await _refreshIceRoute(reason);
    if (!self) {
        co_return;
    }
    if (connection == VoiceCallTransportState::failed || ice == VoiceCallTransportState::failed) {
        co_await _attemptIceRecovery(reason + QStringLiteral("-failed"));
    }
}

// ---------------------------------------------------------------------------------------------
// Signals

QCoro::Task<> VoiceCallService::handleRemoteSignal(CallSignalEvent signal)
{
    if (_disposed) {
        co_return;
    }
    // Signals can arrive before attachCall or while it is still opening the devices. Both cases
    // queue them, and attachCall applies them at the end of set-up. Signals for a call other than
    // the attached one are dropped.
    if (!_callId) {
        _pendingRemoteSignals.push(signal);
        co_return;
    }
    if (signal.callId != *_callId) {
        co_return;
    }
    if (!_peerConnection) {
        _pendingRemoteSignals.push(signal);
        co_return;
    }
    QPointer<VoiceCallService> self(this);
    try {
        co_await _applyRemoteSignal(signal);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!self) {
            co_return;
        }
        const VoiceCallSetupException normalized = VoiceCallErrors::normalizeRuntimeError(error);
        const QString text = VoiceCallErrors::diagnosticErrorText(normalized, error, _switches().callDiagnostics);
        _recordDiagnostic(QStringLiteral("remote_signal_failed"),
                          {{QStringLiteral("signalType"), int(signal.signalType)}, {QStringLiteral("error"), text}});
        _emitState(VoiceCallTransportState::failed, normalized.code(), text);
    }
}

// Handles one signal; an offer, answer or candidate without content is ignored. Callers make sure
// that _peerConnection exists. Errors are left to them: attachCall treats one as a set-up failure,
// handleRemoteSignal as a runtime failure that it publishes without throwing.
QCoro::Task<> VoiceCallService::_applyRemoteSignal(CallSignalEvent signal)
{
    _recordDiagnostic(QStringLiteral("remote_signal"),
                      {{QStringLiteral("signalType"), int(signal.signalType)},
                       {QStringLiteral("hasSdp"), hasText(signal.sdp)},
                       {QStringLiteral("hasCandidate"), hasText(signal.candidate)}});
    QPointer<VoiceCallService> self(this);
    const QString callId = signal.callId;
    switch (signal.signalType) {
    case CallSignalType::offer:
        if (hasText(signal.sdp)) {
            co_await _applyRemoteOffer(callId, *signal.sdp);
        }
        break;
    case CallSignalType::answer:
        if (!hasText(signal.sdp)) {
            break;
        }
        // The flag is set once this side's offer is in place and cleared by the applied answer or
        // by a remote offer. An answer outside that span is ignored, since a connection without an
        // open offer cannot take one.
        if (!_awaitingRemoteAnswer) {
            _recordDiagnostic(QStringLiteral("duplicate_remote_answer_ignored"),
                              {{QStringLiteral("sdpLength"), int(signal.sdp->size())}});
            break;
        }
        {
            RtcPeerConnection *connection = _peerConnection.get();
            const RtcSessionDescription answer{RtcSdpType::answer, *signal.sdp};
            co_await connection->setRemoteDescription(answer);
            if (!self || !_isCurrent(callId, connection)) {
                co_return;
            }
            // Set before the queue is flushed, so a candidate that arrives while the flush awaits
            // goes straight to the connection instead of into a list that was already taken.
            _remoteDescriptionApplied = true;
            _awaitingRemoteAnswer = false;
            co_await _flushPendingRemoteCandidates(callId);
            if (!self || !_isCurrent(callId, connection)) {
                co_return;
            }
            _emitState(VoiceCallTransportState::connecting);
        }
        break;
    case CallSignalType::iceCandidate:
        if (!hasText(signal.candidate)) {
            break;
        }
        // In a relay mode remote candidates pass the same test as local ones. After a step from
        // relay to secureRelay the transport policy is all, so this filter is what keeps the
        // peer's direct addresses from the connection.
        if (_iceMode != VoiceCallIceMode::normal && !VoiceCallIcePolicy::isRelayCandidate(*signal.candidate)) {
            qCDebug(logCall).noquote() << logLine(QStringLiteral("skipRemoteIceCandidate"),
                                                  {{QStringLiteral("call"), callId},
                                                   {QStringLiteral("mode"), modeName(_iceMode)},
                                                   {QStringLiteral("candidate"), *signal.candidate}});
            break;
        }
        {
            const RtcIceCandidate candidate{*signal.candidate, signal.sdpMid, signal.sdpMLineIndex};
            if (_remoteDescriptionApplied) {
                co_await _peerConnection->addIceCandidate(candidate);
            } else {
                _pendingRemoteCandidates.append(candidate);
            }
        }
        break;
    default:
        break;
    }
}

// Order matters: remote description, queued candidates, answer, local description, send. After
// each of these awaits the same call and connection must still be in place, or the rest is
// dropped. The send also releases the local candidates held until then.
QCoro::Task<> VoiceCallService::_applyRemoteOffer(QString callId, QString sdp)
{
    QPointer<VoiceCallService> self(this);
    // An offer from a new peer connection on the other side (its recovery): webrtcbin cannot take it
    // on this connection, so this side builds a new one too, in its own mode, and answers from it.
    const auto applied = _peerConnection->remoteDescription();
    // A first offer skips this, since no remote description has been applied yet. A later offer
    // with the same transport identity stays on this connection; a different one means a new
    // connection on the far side.
    if (_remoteDescriptionApplied && applied
        && SdpTransportIdentity::fromSdp(applied->sdp) != SdpTransportIdentity::fromSdp(sdp)) {
        const RtcConfiguration configuration = VoiceCallIcePolicy::configurationFor(_iceServers, _iceMode, _iceMode);
        co_await _replacePeerConnection(callId, _iceMode, configuration);
        if (!self || _callId != callId || !_peerConnection) {
            co_return;
        }
    }
    RtcPeerConnection *connection = _peerConnection.get();
    _awaitingRemoteAnswer = false;
    const RtcSessionDescription offer{RtcSdpType::offer, sdp};
    co_await connection->setRemoteDescription(offer);
    if (!self || !_isCurrent(callId, connection)) {
        co_return;
    }
    _remoteDescriptionApplied = true;
    co_await _flushPendingRemoteCandidates(callId);
    if (!self || !_isCurrent(callId, connection)) {
        co_return;
    }
    const RtcSessionDescription answer = co_await connection->createAnswer();
    if (!self || !_isCurrent(callId, connection)) {
        co_return;
    }
    _recordDiagnostic(QStringLiteral("local_answer_created"), {{QStringLiteral("sdpLength"), int(answer.sdp.size())}});
    co_await connection->setLocalDescription(answer);
    if (!self || !_isCurrent(callId, connection)) {
        co_return;
    }
    co_await _sendLocalDescription(callId, CallSignalType::answer, answer.sdp);
    if (!self || !_isCurrent(callId, connection)) {
        co_return;
    }
    _emitState(VoiceCallTransportState::connecting);
}

// Applies the signals queued for the call one at a time, each finished before the next, so a
// candidate behind an offer finds it applied. If the connection goes or another call takes over
// during an await, the rest is put back into the queue.
QCoro::Task<> VoiceCallService::_flushPendingRemoteSignals(QString callId)
{
    QPointer<VoiceCallService> self(this);
    QList<CallSignalEvent> signals = _pendingRemoteSignals.takeFor(callId);
    while (!signals.isEmpty()) {
        if (!_peerConnection || _callId != callId) {
            _pendingRemoteSignals.putBack(signals);
            co_return;
        }
        const CallSignalEvent signal = signals.takeFirst();
        co_await _applyRemoteSignal(signal);
        if (!self) {
            co_return;
        }
    }
}

// The list is taken and emptied before the first await, so no other flush can add the same
// candidates. If the connection is replaced during an await, the rest belongs to the old one and
// is dropped.
QCoro::Task<> VoiceCallService::_flushPendingRemoteCandidates(QString callId)
{
    QPointer<VoiceCallService> self(this);
    RtcPeerConnection *connection = _peerConnection.get();
    const QList<RtcIceCandidate> candidates = std::exchange(_pendingRemoteCandidates, {});
    for (const RtcIceCandidate &candidate : candidates) {
        if (!self || !_isCurrent(callId, connection)) {
            co_return;
        }
        co_await connection->addIceCandidate(candidate);
    }
}

// ---------------------------------------------------------------------------------------------
// States

VoiceCallTransportState VoiceCallService::_mapConnectionState() const
{
    return mapPeerState(_peerConnection != nullptr,
                        _peerConnection ? _peerConnection->connectionState() : RtcPeerConnectionState::created);
}

VoiceCallTransportState VoiceCallService::_mapIceConnectionState() const
{
    return mapIceState(_peerConnection != nullptr,
                       _peerConnection ? _peerConnection->iceConnectionState() : RtcIceConnectionState::created);
}

VoiceCallTransportState VoiceCallService::_currentTransportState() const
{
    return resolveTransportState(_mapConnectionState(), _mapIceConnectionState(), _mediaFlowConfirmed,
                                 _hasRemoteAudio || _hasRemoteVideo);
}

// Remembers the state for currentSnapshot and publishes it with the call's flags and route.
// Without a call, or once dispose has begun, it does nothing. The error arguments are not stored,
// so the next state goes out without them unless it brings its own.
void VoiceCallService::_emitState(VoiceCallTransportState state, std::optional<VoiceCallErrorCode> errorCode,
                                  std::optional<QString> errorText)
{
    if (_disposed || !_callId) {
        return;
    }
    _lastState = state;
    _stateFeed.publish(VoiceCallTransportSnapshot{*_callId, state, _muted, _speakerOn, _hasRemoteAudio, _hasRemoteVideo,
                                                  _iceRoute, errorCode, errorText});
}

// ---------------------------------------------------------------------------------------------
// Fallback and recovery

void VoiceCallService::_scheduleIceFallback(const QString &callId)
{
    _iceFallbackTimer.reset();
    // No timer on the answering side, in a forced mode, or when no further mode is possible: in
    // normal mode with only STUN servers nextRecoveryMode gives nothing, so the call stays in
    // normal.
    if (!_controlsIceRecovery || _iceModeForced || !VoiceCallIcePolicy::nextRecoveryMode(_iceServers, _iceMode)) {
        return;
    }
    _iceFallbackTimer = Clock::instance().schedule(iceFallbackDelay, [this, callId] {
        if (_disposed || _callId != callId || _mapConnectionState() == VoiceCallTransportState::connected
            || _mapIceConnectionState() == VoiceCallTransportState::connected) {
            return;
        }
        startDetached(_attemptIceRecovery(QStringLiteral("timeout")), QStringLiteral("call.iceFallback"));
    });
}

// Moves the call one ICE mode further with a new connection and a new offer. With TURN and TURNS
// servers, a call that never connects goes from normal to relay on the first timeout and from
// relay to secureRelay on the second; after that next is empty and the method returns. A failed
// attempt is logged, without a failed state or an exception for the caller.
QCoro::Task<> VoiceCallService::_attemptIceRecovery(QString reason)
{
    const auto next = VoiceCallIcePolicy::nextRecoveryMode(_iceServers, _iceMode);
    if (_disposed || !_controlsIceRecovery || _iceModeForced || _iceRecoveryInFlight || !next || !_callId
        || !_peerConnection) {
        co_return;
    }
    _iceRecoveryInFlight = true;
    // Attempts are numbered because attachCall and endCall clear _iceRecoveryInFlight themselves.
    // If attempt 1 is still suspended when a new call starts attempt 2, the guard of 1 finds the
    // number changed and leaves the flag of 2 set.
    const quint64 attempt = ++_iceRecoveryAttempt;
    const QString callId = *_callId;
    QPointer<VoiceCallService> self(this);
    // However the attempt ends (each early return included), a later attempt may start.
    const auto settled = qScopeGuard([self, attempt] {
        if (self && self->_iceRecoveryAttempt == attempt) {
            self->_iceRecoveryInFlight = false;
        }
    });
    try {
        // Has to be worked out while _iceMode still holds the old mode: configurationFor
        // recognises the step from relay to secureRelay by the pair of modes and gives it the
        // transport policy all.
        const RtcConfiguration configuration = VoiceCallIcePolicy::configurationFor(_iceServers, *next, _iceMode);
        qCInfo(logCall).noquote() << logLine(QStringLiteral("iceRecovery"),
                                             {{QStringLiteral("call"), callId},
                                              {QStringLiteral("reason"), reason},
                                              {QStringLiteral("from"), modeName(_iceMode)},
                                              {QStringLiteral("to"), modeName(*next)}});
        _recordDiagnostic(QStringLiteral("ice_recovery"),
                          {{QStringLiteral("reason"), reason},
                           {QStringLiteral("from"), modeName(_iceMode)},
                           {QStringLiteral("to"), modeName(*next)}});
        // webrtcbin has no ICE restart: the next mode gets a peer connection of its own.
        co_await _replacePeerConnection(callId, *next, configuration);
        if (!self || _callId != callId || !_peerConnection) {
            co_return;
        }
        RtcPeerConnection *connection = _peerConnection.get();
        const RtcOfferOptions offerOptions{true, _isVideoCall()};
        const RtcSessionDescription offer = co_await connection->createOffer(offerOptions);
        if (!self || !_isCurrent(callId, connection)) {
            co_return;
        }
        co_await connection->setLocalDescription(offer);
        if (!self || !_isCurrent(callId, connection)) {
            co_return;
        }
        // Both members change before the send: an answer may arrive while it is awaited, and the
        // candidates it releases are filtered by the new mode. An attempt that fails earlier
        // leaves _iceMode alone, so a later one tries the same step again.
        _awaitingRemoteAnswer = true;
        _iceMode = *next;
        _emitState(VoiceCallTransportState::connecting);
        co_await _sendLocalDescription(callId, CallSignalType::offer, offer.sdp);
        if (!self || _callId != callId) {
            co_return;
        }
        _recordDiagnostic(
            QStringLiteral("ice_recovery_offer_sent"),
            {{QStringLiteral("mode"), modeName(*next)}, {QStringLiteral("sdpLength"), int(offer.sdp.size())}});
        // Gives the new mode its own delay; in secureRelay no mode is left and no timer is set.
        _scheduleIceFallback(callId);
    } catch (...) {
        if (self) {
            qCWarning(logCall).noquote() << logLine(QStringLiteral("iceRecovery failed"),
                                                    {{QStringLiteral("call"), callId},
                                                     {QStringLiteral("reason"), reason},
                                                     {QStringLiteral("next"), modeName(*next)}})
                                         << describeException(std::current_exception());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Statistics and diagnostics

void VoiceCallService::_startIceDiagnosticsPolling(const QString &callId)
{
    _statsPollTimer.reset();
    _schedulePoll(callId);
}

void VoiceCallService::_schedulePoll(const QString &callId)
{
    // Each shot schedules the next before it starts its read, so a slow or failing getStats does
    // not stop the polling. The chain ends when the call or connection is gone, or as soon as the
    // condition below is met.
    _statsPollTimer = Clock::instance().schedule(statsPollInterval, [this, callId] {
        // Without call debug switches the poll only has to see media flow once.
        if (_disposed || _callId != callId || !_peerConnection || (!_pollWholeCall && _mediaFlowConfirmed)) {
            _statsPollTimer.reset();
            return;
        }
        _schedulePoll(callId);
        startDetached(_refreshIceRoute(QStringLiteral("poll")), QStringLiteral("call.refreshIceRoute"));
    });
}

// Reads the statistics once and updates the media flow flag, the route and the state from them. A
// call can reach connected only through here, since resolveTransportState requires
// _mediaFlowConfirmed. Track events, state changes and the poll all start it, so reads may
// overlap; the check after the await discards those of a replaced connection.
QCoro::Task<> VoiceCallService::_refreshIceRoute(QString reason)
{
    if (!_callId || !_peerConnection) {
        co_return;
    }
    const QString callId = *_callId;
    RtcPeerConnection *connection = _peerConnection.get();
    QPointer<VoiceCallService> self(this);
    try {
        const QList<RtcStatsReport> reports = co_await connection->getStats();
        if (!self || !_isCurrent(callId, connection)) {
            co_return;
        }
        _mediaFlowConfirmed = VoiceCallStats::hasConfirmedMediaFlow(reports, _hasRemoteAudio, _hasRemoteVideo);
        // The route is looked for in three steps and the first result is kept: from the
        // statistics, from confirmed media flow, then from the remote description and tracks.
        std::optional<VoiceCallIceRouteSnapshot> route = VoiceCallStats::extractRoute(reports);
        if (!route) {
            route = VoiceCallStats::inferRouteFromMediaFlow(_iceMode, _mediaFlowConfirmed);
        }
        if (!route) {
            route = VoiceCallStats::inferRouteFromRemoteMedia(_iceMode, _remoteDescriptionApplied, _hasRemoteAudio,
                                                              _hasRemoteVideo);
        }
        // A route together with a remote track counts as media flow even if the statistics did not
        // confirm it: with the flag false, an audio track and a route found, it becomes true.
        if (!_mediaFlowConfirmed && route && (_hasRemoteAudio || _hasRemoteVideo)) {
            _mediaFlowConfirmed = true;
        }
        const auto summaryOf = [](const std::optional<VoiceCallIceRouteSnapshot> &r) {
            return r ? std::optional(r->summary()) : std::nullopt;
        };
        // Routes are compared by summary, so a new pairId with the same types and protocols does
        // not count as a change. _iceRoute takes the new value all the same; the flag only
        // controls the log and the diagnostic.
        const bool changed = summaryOf(route) != summaryOf(_iceRoute);
        _iceRoute = route;
        const VoiceCallSwitches switches = _switches();
        if (changed && switches.any()) {
            qCInfo(logCall).noquote() << logLine(
                QStringLiteral("iceRoute"),
                {{QStringLiteral("call"), callId},
                 {QStringLiteral("reason"), reason},
                 {QStringLiteral("forceRelay"), switches.forceRelay},
                 {QStringLiteral("forceTurns"), switches.forceTurns},
                 {QStringLiteral("route"), route ? route->summary() : QStringLiteral("pending")}});
            _recordDiagnostic(QStringLiteral("ice_route"),
                              {{QStringLiteral("reason"), reason},
                               {QStringLiteral("route"), route ? QJsonValue(route->summary()) : QJsonValue()},
                               {QStringLiteral("mediaFlowConfirmed"), _mediaFlowConfirmed},
                               {QStringLiteral("hasRemoteAudio"), _hasRemoteAudio},
                               {QStringLiteral("hasRemoteVideo"), _hasRemoteVideo}});
        }
        _emitCurrentState();
    } catch (...) {
        // A connection replaced or closed meanwhile fails its reads: nothing to report about it.
        if (!self || !_isCurrent(callId, connection)) {
            co_return;
        }
        const QString error = describeException(std::current_exception());
        qCWarning(logCall).noquote() << logLine(QStringLiteral("getStats failed"),
                                                {{QStringLiteral("call"), callId}, {QStringLiteral("reason"), reason}})
                                     << error;
        _recordDiagnostic(QStringLiteral("get_stats_failed"),
                          {{QStringLiteral("reason"), reason}, {QStringLiteral("error"), error}});
    }
}

// During a call the report is built from live state. Afterwards the one saved by endCall is
// returned, until the next attachCall clears it; it is empty if none was saved.
QCoro::Task<std::optional<VoiceCallDiagnostics>> VoiceCallService::collectDiagnostics()
{
    if (_callId) {
        co_return co_await _buildDiagnosticsPayload();
    }
    auto last = _lastDiagnostics;
    co_return last;
}

// A failed statistics read is recorded and the other fields are still filled in, so a broken
// connection does not cost the whole report. If the service goes during the read, only the
// snapshot and the statistics read so far come back.
QCoro::Task<VoiceCallDiagnostics> VoiceCallService::_buildDiagnosticsPayload()
{
    VoiceCallDiagnostics report;
    report.currentSnapshot = currentSnapshot();
    if (_peerConnection) {
        QPointer<VoiceCallService> self(this);
        try {
            const QList<RtcStatsReport> reports = co_await _peerConnection->getStats();
            for (const RtcStatsReport &stats : reports) {
                if (VoiceCallDiagnostics::keepsStatsType(stats.type)) {
                    report.stats.append(stats);
                }
            }
        } catch (...) {
            if (self) {
                _recordDiagnostic(QStringLiteral("collect_stats_failed"),
                                  {{QStringLiteral("error"), describeException(std::current_exception())}});
            }
        }
        if (!self) {
            co_return report;
        }
    }
    report.callId = _callId;
    report.mediaType = _mediaType ? std::optional<int>(int(*_mediaType)) : std::nullopt;
    report.iceMode = modeName(_iceMode);
    report.controlsIceRecovery = _controlsIceRecovery;
    report.iceModeForced = _iceModeForced;
    report.remoteDescriptionApplied = _remoteDescriptionApplied;
    report.localTracks = trackInfos(_localStream);
    report.remoteTracks = trackInfos(_remoteStream);
    // Taken after the statistics read, so a failure recorded above is among the events.
    report.events = _events.entries();
    co_return report;
}
