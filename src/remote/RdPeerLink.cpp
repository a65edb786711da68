/*
 * Runs the peer connection of a remote desktop session: builds it, trades descriptions and
 * candidates with the peer, shows the received screen and rebuilds after a loss. The viewer's side
 * offers and opens the channels, the host's side answers and adds its capture. Remote signals and
 * reconnect attempts take one lock, so their steps do not interleave. Each coroutine checks after
 * a suspension that the link still exists and that its connection or session is still the current
 * one before it goes on.
 */
#include "remote/RdPeerLink.h"

#include "calls/CallIceServerMapping.h"
#include "calls/rtc/LocalMediaStream.h"
#include "calls/rtc/RtcDataChannel.h"
#include "calls/rtc/RtcMediaStream.h"
#include "calls/rtc/RtcPeerConnection.h"
#include "calls/rtc/SdpTransportIdentity.h"
#include "calls/rtc/VideoRenderer.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "remote/RdRtcFactory.h"
#include "remote/RdSessionHolder.h"

#include <QPointer>

namespace {

const QString stepsKey = QStringLiteral("connection");
constexpr auto rtcpInterval = std::chrono::milliseconds(1000);
// The channels' sub-protocol, as every peer of these sessions opens them.
const QString channelProtocol = QStringLiteral("sctp");

// A missing text and an empty one count alike: neither is worth applying.
bool hasText(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

QString connectionStateName(RtcPeerConnectionState state)
{
    switch (state) {
    case RtcPeerConnectionState::created:
        return QStringLiteral("new");
    case RtcPeerConnectionState::connecting:
        return QStringLiteral("connecting");
    case RtcPeerConnectionState::connected:
        return QStringLiteral("connected");
    case RtcPeerConnectionState::disconnected:
        return QStringLiteral("disconnected");
    case RtcPeerConnectionState::failed:
        return QStringLiteral("failed");
    case RtcPeerConnectionState::closed:
        return QStringLiteral("closed");
    }
    return QString();
}

bool isLost(RtcPeerConnectionState state)
{
    return state == RtcPeerConnectionState::disconnected || state == RtcPeerConnectionState::failed
        || state == RtcPeerConnectionState::closed;
}

} // namespace

RdPeerLink::RdPeerLink(RdSessionHolder &session, std::shared_ptr<RdRtcFactory> rtc, SendSignal sendSignal, Clock &clock,
                       QObject *parent)
    : QObject(parent), _session(session), _rtc(std::move(rtc)), _sendSignal(std::move(sendSignal)), _clock(clock)
{}

RdPeerLink::~RdPeerLink() = default;

RtcConfiguration RdPeerLink::configurationFor(const QList<CallIceServer> &servers)
{
    RtcConfiguration configuration;
    for (const CallIceServer &server : CallIceServerMapping::serversOrDefault(servers)) {
        configuration.iceServers.append(CallIceServerMapping::toRtcIceServer(server));
    }
    return configuration;
}

// One key for every caller makes this a single queue; the steps stay exclusive for as long as the
// caller keeps the returned lock. Since rebuild does not take it, handleRemoteSignal and
// _attemptReconnect hold it around their calls.
QCoro::Task<KeyedAsyncMutex::Lock> RdPeerLink::exclusive()
{
    co_return co_await _steps.lock(stepsKey);
}

// ---------------------------------------------------------------------------------------------
// Building and closing

QCoro::Task<> RdPeerLink::rebuild(Side side)
{
    if (!_session.current()) {
        co_return;
    }
    // Remembered because closing suspends: a session that ended or was replaced meanwhile must not
    // get a connection built for the earlier one.
    const quint64 generation = _session.generation();
    QPointer<RdPeerLink> self(this);
    co_await close();
    if (!self || !_session.current() || _session.generation() != generation) {
        co_return;
    }
    const QString callId = _session.current()->callId;
    _create(callId, side);
    if (side == Side::offering) {
        co_await _offer(_connection.get(), callId);
    }
}

void RdPeerLink::_create(const QString &callId, Side side)
{
    RtcPeerConnectionOptions options;
    // webrtcbin's pads carry no stream: the received video gathers in one named for the call.
    options.remoteStreamId = QStringLiteral("rd-remote-") + callId;
    // The viewer sends no media: the host hears it through its reports, which must come well
    // within the host's silence before "disconnected".
    options.rtcpMinimumInterval = rtcpInterval;
    // A shared screen has no sound to keep in step with: input answers show as soon as they can.
    options.showVideoOnArrival = true;
    _connection = _rtc->createPeerConnection(configurationFor(_iceServers), options);
    // Numbers the connections, so that a picture can be matched to the one it came on even after a
    // rebuild.
    ++_connectionSerial;
    _remoteDescriptionSet = _ownOfferOutstanding = _descriptionSent = false;
    _unsentCandidates.clear();
    RtcPeerConnection *connection = _connection.get();

    // Added before any description is made, so that the answer can already carry the screen.
    if (_session.hasRole(RdRole::host) && _capture) {
        connection->addStream(_capture);
    }
    connect(connection, &RtcPeerConnection::iceCandidate, this,
            [this, connection, callId](const RtcIceCandidate &candidate) {
                // An empty candidate only marks the end of gathering, and a replaced connection
                // may still report some; neither goes to the peer.
                if (isCurrent(connection) && !candidate.candidate.isEmpty()) {
                    _sendCandidate(CallSignalOutbound::iceCandidate(callId, candidate.candidate, candidate.sdpMid,
                                                                    candidate.sdpMLineIndex));
                }
            });
    connect(connection, &RtcPeerConnection::track, this,
            [this, connection](const RtcTrackEvent &event) { _onTrack(connection, event); });
    connect(connection, &RtcPeerConnection::connectionStateChanged, this,
            [this, connection] { _onConnectionState(connection); });

    if (side == Side::offering) {
        // The video line and the channels must exist before _offer runs, since the offer describes
        // what the connection holds at that moment.
        connection->addReceiveOnly(RtcMediaKind::video);
        for (const QString &label : {QString(inputLabel), QString(controlLabel), QString(fileLabel)}) {
            const auto channel = connection->createDataChannel(label, channelProtocol);
            _channels.append(channel);
            Q_EMIT channelReady(connection, channel);
        }
    } else {
        connect(connection, &RtcPeerConnection::dataChannel, this,
                [this, connection](const std::shared_ptr<RtcDataChannel> &channel) {
                    const QString label = channel->label();
                    // Only the three known labels are kept and announced; a channel with any other
                    // label is left without a listener here.
                    if (!isCurrent(connection)
                        || (label != inputLabel && label != controlLabel && label != fileLabel)) {
                        return;
                    }
                    _channels.append(channel);
                    Q_EMIT channelReady(connection, channel);
                });
    }
}

QCoro::Task<> RdPeerLink::close()
{
    // The members are emptied before anything is awaited or signalled, so code that runs meanwhile
    // finds no connection here. The local owner keeps the old one alive until its closing has
    // finished.
    auto connection = std::move(_connection);
    const auto channels = std::exchange(_channels, {});
    _remoteDescriptionSet = _ownOfferOutstanding = _descriptionSent = false;
    _queuedRemoteCandidates.clear();
    _unsentCandidates.clear();
    if (!connection) {
        co_return;
    }
    // Emitted while the channels are still open, so listeners learn of the end before the channels
    // close one by one.
    Q_EMIT connectionClosed();
    for (const auto &channel : channels) {
        channel->close();
    }
    co_await connection->close();
}

// ---------------------------------------------------------------------------------------------
// Descriptions and candidates

QCoro::Task<> RdPeerLink::_offer(RtcPeerConnection *connection, QString callId)
{
    QPointer<RdPeerLink> self(this);
    const RtcOfferOptions options{false, true};
    const RtcSessionDescription offer = co_await connection->createOffer(options);
    // The link is tested before the connection, because a deleted link has no members left to
    // compare with. The same pair of checks follows the later suspensions.
    if (!self || !isCurrent(connection)) {
        co_return;
    }
    co_await connection->setLocalDescription(offer);
    if (!self || !isCurrent(connection)) {
        co_return;
    }
    // Set before the send is awaited: handleRemoteSignal ignores an answer without this mark, and
    // a quick peer may reply before the send returns.
    _ownOfferOutstanding = true;
    // Arguments as locals: GCC 12 destroys a temporary inside a co_await expression twice.
    const CallSignalOutbound signal = CallSignalOutbound::description(callId, CallSignalType::offer, offer.sdp);
    co_await _sendDescription(connection, signal);
}

QCoro::Task<> RdPeerLink::_answer(RtcPeerConnection *connection, QString callId, QString sdp)
{
    QPointer<RdPeerLink> self(this);
    // The peer's offer takes the place of an own one, so a late answer to that is ignored.
    _ownOfferOutstanding = false;
    const RtcSessionDescription offer{RtcSdpType::offer, sdp};
    co_await connection->setRemoteDescription(offer);
    if (!self || !isCurrent(connection)) {
        co_return;
    }
    // From here on new candidates go straight to the connection; those that came before the offer
    // are applied next, ahead of the answer.
    _remoteDescriptionSet = true;
    co_await _flushQueuedCandidates(connection);
    if (!self || !isCurrent(connection)) {
        co_return;
    }
    const RtcSessionDescription answer = co_await connection->createAnswer();
    if (!self || !isCurrent(connection)) {
        co_return;
    }
    co_await connection->setLocalDescription(answer);
    if (!self || !isCurrent(connection)) {
        co_return;
    }
    const CallSignalOutbound signal = CallSignalOutbound::description(callId, CallSignalType::answer, answer.sdp);
    co_await _sendDescription(connection, signal);
}

// Sends an offer or answer, then lets out the local candidates held back for it. When the send
// throws, the mark stays unset and the candidates stay held.
QCoro::Task<> RdPeerLink::_sendDescription(RtcPeerConnection *connection, CallSignalOutbound signal)
{
    QPointer<RdPeerLink> self(this);
    co_await _sendSignal(signal);
    // The exchange sets the mark and returns its old value. The first description finds false and
    // goes on to the held candidates; a renegotiation's finds true and stops, as nothing has been
    // held since. The mark must be set before the loop, or _sendCandidate would put each candidate
    // back on the list.
    if (!self || !isCurrent(connection) || std::exchange(_descriptionSent, true)) {
        co_return;
    }
    for (const CallSignalOutbound &candidate : std::exchange(_unsentCandidates, {})) {
        _sendCandidate(candidate);
    }
}

void RdPeerLink::_sendCandidate(const CallSignalOutbound &signal)
{
    // Gathering starts with the local description, while its signal may still be on the way. A
    // candidate sent now could reach the peer ahead of the description it belongs to.
    if (!_descriptionSent) {
        _unsentCandidates.append(signal);
        return;
    }
    // The lambda captures nothing and takes its arguments by value: the closure is gone when this
    // method returns, while the coroutine may still be suspended. The copies also let a send
    // outlive the link.
    auto send = [](SendSignal sendSignal, CallSignalOutbound signal) -> QCoro::Task<> {
        try {
            co_await sendSignal(signal);
        } catch (...) {
            qCWarning(logRd).noquote() << QStringLiteral("rd candidate send failed: ")
                    + logText(describeException(std::current_exception()));
        }
    };
    startDetached(send(_sendSignal, signal), QStringLiteral("rd.localCandidate"));
}

QCoro::Task<> RdPeerLink::_flushQueuedCandidates(RtcPeerConnection *connection)
{
    QPointer<RdPeerLink> self(this);
    // Taken out as a whole, so candidates queued during the awaits do not disturb the loop. If the
    // connection is replaced midway, the rest are dropped with it.
    const QList<RtcIceCandidate> queued = std::exchange(_queuedRemoteCandidates, {});
    for (const RtcIceCandidate &candidate : queued) {
        if (!self || !isCurrent(connection)) {
            co_return;
        }
        co_await connection->addIceCandidate(candidate);
    }
}

bool RdPeerLink::_needsNewConnectionFor(const QString &offerSdp) const
{
    if (!_connection) {
        return true;
    }
    // Another peer connection on the viewer's side (other ICE credentials or certificate): webrtcbin
    // cannot take it on this one. A renegotiation of the same connection is applied to it.
    const auto applied = _connection->remoteDescription();
    // A connection without a remote description is still waiting for its first offer and takes
    // this one. That is the host's case after a reconnect: it has rebuilt as the answering side,
    // and the viewer's new offer must not make it build again.
    return applied && SdpTransportIdentity::fromSdp(applied->sdp) != SdpTransportIdentity::fromSdp(offerSdp);
}

// Signals are handled one after another under the lock, so a candidate that arrives while an offer
// is being applied waits until the answer is out. The arguments are values because they must
// outlast that wait.
QCoro::Task<> RdPeerLink::handleRemoteSignal(CallSignalType signalType, std::optional<QString> sdp,
                                             std::optional<QString> candidate, std::optional<QString> sdpMid,
                                             std::optional<int> sdpMLineIndex)
{
    QPointer<RdPeerLink> self(this);
    const auto lock = co_await exclusive();
    // Checked only after the lock is held, as the session may have ended while this signal waited.
    if (!self || !_session.isLive()) {
        co_return;
    }
    const QString callId = _session.current()->callId;
    switch (signalType) {
    case CallSignalType::offer:
        if (!hasText(sdp)) {
            break;
        }
        // The host also rebuilds for an offer from a different peer connection; the viewer builds
        // only when it has none and otherwise applies the offer to the one it has.
        if (_session.hasRole(RdRole::host) ? _needsNewConnectionFor(*sdp) : !_connection) {
            co_await rebuild(Side::answering);
            if (!self) {
                co_return;
            }
        }
        // A rebuild gives up without a connection when the session changed during the closing, and
        // then there is nothing to answer on.
        if (_connection) {
            co_await _answer(_connection.get(), callId, *sdp);
        }
        break;
    case CallSignalType::answer:
        // Taken once for each own offer: the mark is cleared below, so a repeated answer, or one
        // nobody asked for, is ignored.
        if (hasText(sdp) && _connection && _ownOfferOutstanding) {
            RtcPeerConnection *connection = _connection.get();
            const RtcSessionDescription answer{RtcSdpType::answer, *sdp};
            co_await connection->setRemoteDescription(answer);
            if (!self || !isCurrent(connection)) {
                co_return;
            }
            _remoteDescriptionSet = true;
            _ownOfferOutstanding = false;
            co_await _flushQueuedCandidates(connection);
        }
        break;
    case CallSignalType::iceCandidate:
        if (hasText(candidate) && _connection) {
            const RtcIceCandidate remote{*candidate, sdpMid, sdpMLineIndex};
            if (_remoteDescriptionSet) {
                co_await _connection->addIceCandidate(remote);
            } else {
                // Candidates cannot be applied before a remote description. They wait here until
                // an offer or answer is set, and close drops them.
                _queuedRemoteCandidates.append(remote);
            }
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// The remote screen

void RdPeerLink::_onTrack(RtcPeerConnection *connection, const RtcTrackEvent &event)
{
    if (!isCurrent(connection)) {
        return;
    }
    qCInfo(logRd).noquote() << QStringLiteral("rd remote track kind=") + rtcMediaKindName(event.track->kind())
            + QStringLiteral(" streams=") + QString::number(event.streams.size());
    if (event.track->kind() != RtcMediaKind::video || !_renderer) {
        return;
    }
    // An empty list yields a null pointer here, not an error; the track then gets a stream made
    // for it.
    std::shared_ptr<RtcMediaStream> stream = event.streams.value(0);
    if (!stream) {
        const auto &current = _session.current();
        stream = std::make_shared<RtcMediaStream>(QStringLiteral("rd-remote-")
                                                  + (current ? current->callId : QStringLiteral("unknown")));
        stream->addTrack(event.track);
    }
    _attachRemoteStream(stream);
}

void RdPeerLink::_attachRemoteStream(const std::shared_ptr<RtcMediaStream> &stream)
{
    // A further track of the stream already shown keeps the display; only a different stream
    // replaces it.
    if (stream != _remoteDisplay) {
        disposeRemoteDisplay();
        _remoteDisplay = stream;
    }
    // Must follow the disposal above, which sets the serial to 0.
    _remoteDisplaySerial = _connectionSerial;
    _renderer->setSource(stream);
    _session.update({.state = RdSessionState::active});
}

void RdPeerLink::disposeRemoteDisplay()
{
    // The renderer may have been given another source since, which must not be taken away; only
    // the link's own stream is cleared.
    if (_remoteDisplay && _renderer && _renderer->source() == _remoteDisplay) {
        _renderer->setSource(nullptr);
    }
    _remoteDisplay.reset();
    _remoteDisplaySerial = 0;
}

// ---------------------------------------------------------------------------------------------
// Connection states and reconnecting

void RdPeerLink::_onConnectionState(RtcPeerConnection *connection)
{
    if (!isCurrent(connection)) {
        return;
    }
    const RtcPeerConnectionState state = connection->connectionState();
    qCInfo(logRd).noquote() << QStringLiteral("rd connection state: ") + connectionStateName(state);
    switch (state) {
    case RtcPeerConnectionState::closed:
    case RtcPeerConnectionState::failed:
        // Closed and failed connections do not come back by themselves, so the rebuild starts at
        // once. A disconnected one may still recover and gets a delay first.
        _scheduleReconnect(true);
        break;
    case RtcPeerConnectionState::disconnected:
        _scheduleReconnect(false);
        break;
    case RtcPeerConnectionState::connected: {
        cancelReconnect();
        const auto &current = _session.current();
        // A viewer whose screen came on this very connection sees it again: back to active as well.
        const bool showing =
            _session.hasRole(RdRole::viewer) && _remoteDisplay && _remoteDisplaySerial == _connectionSerial;
        if (_session.isLive() && (_session.hasRole(RdRole::host) || showing)
            && current->state != RdSessionState::active) {
            _session.update({.state = RdSessionState::active});
        }
        break;
    }
    default:
        break;
    }
}

// Ends the wait for a recovery. Clearing the deadline as well gives the next loss its full time
// again.
void RdPeerLink::cancelReconnect()
{
    _delayTimer.reset();
    _deadlineTimer.reset();
    _attemptRunning = false;
}

void RdPeerLink::_scheduleReconnect(bool immediate)
{
    if (_session.isDisposed() || !_session.isLive()) {
        return;
    }
    if (_session.current()->state != RdSessionState::reconnecting) {
        _session.update({.state = RdSessionState::reconnecting});
    }
    // Started by the first loss and left running by later ones, so repeated failures cannot push
    // the deadline back; only cancelReconnect clears it.
    if (!_deadlineTimer) {
        _deadlineTimer = _clock.schedule(reconnectDeadline, [this] {
            qCWarning(logRd).noquote() << QStringLiteral("rd reconnect timeout");
            Q_EMIT reconnectDeadlinePassed();
        });
    }
    if (_attemptRunning) {
        return;
    }
    // A newer loss replaces the pending delay: when disconnected turns into failed, the rebuild
    // starts now and the old timer does not start a second one.
    _delayTimer.reset();
    if (immediate) {
        startDetached(_attemptReconnect(), QStringLiteral("rd.reconnect"));
        return;
    }
    _delayTimer = _clock.schedule(reconnectDelay, [this] {
        // Looked at again after the delay, because the connection may have recovered or be
        // connecting anew; it is rebuilt only when it is missing or still lost.
        if (!_connection || isLost(_connection->connectionState())) {
            startDetached(_attemptReconnect(), QStringLiteral("rd.reconnect"));
        }
    });
}

QCoro::Task<> RdPeerLink::_attemptReconnect()
{
    // Repeated here because the delayed call comes later than the checks in _scheduleReconnect.
    if (_session.isDisposed() || !_session.isLive() || _attemptRunning) {
        co_return;
    }
    _attemptRunning = true;
    // Copied before the first suspension: the session may be gone by the time the lock is held or
    // the rebuild is logged.
    const RdRole role = _session.current()->role;
    QPointer<RdPeerLink> self(this);
    try {
        const auto lock = co_await exclusive();
        if (self && _session.isLive()) {
            // The viewer sends a fresh offer, while the host only prepares a connection and waits
            // for it. Opposite sides keep the two from offering at the same time.
            co_await rebuild(role == RdRole::viewer ? Side::offering : Side::answering);
            qCInfo(logRd).noquote() << QStringLiteral("rd reconnect rebuilt peer role=") + rdRoleName(role);
        }
    } catch (...) {
        // A failed attempt ends in the log and leaves the deadline running, so the session does
        // not wait for a recovery without end.
        qCWarning(logRd).noquote() << QStringLiteral("rd reconnect failed: ")
                + logText(describeException(std::current_exception()));
    }
    if (self) {
        _attemptRunning = false;
    }
}
