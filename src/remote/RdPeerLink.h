#pragma once

#include "calls/CallSignalOutbound.h"
#include "calls/rtc/RtcConfiguration.h"
#include "calls/rtc/RtcSessionDescription.h"
#include "platform/KeyedAsyncMutex.h"
#include "platform/TimerHandle.h"
#include "protocol/CallIceServer.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class LocalMediaStream;
class RdRtcFactory;
class RdSessionHolder;
class RtcDataChannel;
class RtcMediaStream;
class RtcPeerConnection;
struct RtcTrackEvent;
class VideoRenderer;

// The peer connection of a remote desktop session and its signalling: the viewer offers to receive
// the host's screen and opens the "rd-input", "rd-control" and "rd-file" channels, the host answers
// with its capture; descriptions and candidates go out through the chat service's send-signal
// callback. A lost connection is rebuilt (webrtcbin cannot restart ICE): the session turns
// reconnecting on a closed or failed connection (a rebuild at once) or a disconnected one (a
// rebuild after 5 s), and ends when 60 s pass without a connection.
//
// Building, applying a signal and a reconnect attempt run one at a time (exclusive()). Events of a
// connection that is no longer the current one are dropped. A connection's candidates go out only
// after its offer or answer, so that the other side never applies them to the connection it is
// about to replace. Event loop thread only.
class RdPeerLink : public QObject
{
    Q_OBJECT
public:
    using SendSignal = std::function<QCoro::Task<>(CallSignalOutbound)>;
    enum class Side { offering, answering };

    static constexpr std::chrono::milliseconds reconnectDelay{5000};
    static constexpr std::chrono::milliseconds reconnectDeadline{60000};
    static constexpr QLatin1String inputLabel{"rd-input"};
    static constexpr QLatin1String controlLabel{"rd-control"};
    static constexpr QLatin1String fileLabel{"rd-file"};

    RdPeerLink(RdSessionHolder &session, std::shared_ptr<RdRtcFactory> rtc, SendSignal sendSignal, Clock &clock,
               QObject *parent = nullptr);
    ~RdPeerLink() override;

    // The call's ICE servers; none means the configured STUN server (CallIceServerMapping).
    void setIceServers(QList<CallIceServer> servers) { _iceServers = std::move(servers); }
    // The host's capture, sent on every connection built after.
    void setLocalCapture(std::shared_ptr<LocalMediaStream> capture) { _capture = std::move(capture); }
    // Where the viewer shows the host's screen.
    void setRenderer(std::shared_ptr<VideoRenderer> renderer) { _renderer = std::move(renderer); }

    RtcPeerConnection *connection() const { return _connection.get(); }
    bool isCurrent(const RtcPeerConnection *connection) const { return connection && connection == _connection.get(); }

    // One step on the connection at a time; held until the lock goes.
    QCoro::Task<KeyedAsyncMutex::Lock> exclusive();
    // Closes the connection and builds the session's next one; the offering side sends its offer.
    // The caller holds exclusive().
    QCoro::Task<> rebuild(Side side);
    // Applies one signal of the session's call. A failed send of the answer is thrown.
    QCoro::Task<> handleRemoteSignal(CallSignalType signalType, std::optional<QString> sdp,
                                     std::optional<QString> candidate, std::optional<QString> sdpMid,
                                     std::optional<int> sdpMLineIndex);
    // Takes the connection and its channels out at once, then closes them; never waits for exclusive().
    QCoro::Task<> close();
    // Stops both reconnect timers and forgets a running attempt.
    void cancelReconnect();
    // Takes the remote screen off the renderer.
    void disposeRemoteDisplay();

    // "iceServers" from the call's servers, or the configured STUN server when there are none.
    static RtcConfiguration configurationFor(const QList<CallIceServer> &servers);

Q_SIGNALS:
    // A data channel of the connection, the offering side's at once, the answering side's as they arrive.
    void channelReady(RtcPeerConnection *connection, const std::shared_ptr<RtcDataChannel> &channel);
    // A connection was taken out (rebuilt or closed); its channels close next.
    void connectionClosed();
    // 60 s passed while reconnecting.
    void reconnectDeadlinePassed();

private:
    void _create(const QString &callId, Side side);
    QCoro::Task<> _offer(RtcPeerConnection *connection, QString callId);
    QCoro::Task<> _answer(RtcPeerConnection *connection, QString callId, QString sdp);
    QCoro::Task<> _sendDescription(RtcPeerConnection *connection, CallSignalOutbound signal);
    void _sendCandidate(const CallSignalOutbound &signal);
    QCoro::Task<> _flushQueuedCandidates(RtcPeerConnection *connection);
    bool _needsNewConnectionFor(const QString &offerSdp) const;
    void _onTrack(RtcPeerConnection *connection, const RtcTrackEvent &event);
    void _attachRemoteStream(const std::shared_ptr<RtcMediaStream> &stream);
    void _onConnectionState(RtcPeerConnection *connection);
    void _scheduleReconnect(bool immediate);
    QCoro::Task<> _attemptReconnect();

    RdSessionHolder &_session;
    std::shared_ptr<RdRtcFactory> _rtc;
    SendSignal _sendSignal;
    Clock &_clock;
    KeyedAsyncMutex _steps;
    QList<CallIceServer> _iceServers;
    std::shared_ptr<LocalMediaStream> _capture;
    std::shared_ptr<VideoRenderer> _renderer;

    std::unique_ptr<RtcPeerConnection> _connection;
    // Counts connections, so that a connection is known after it is gone.
    quint64 _connectionSerial = 0;
    QList<std::shared_ptr<RtcDataChannel>> _channels;
    std::shared_ptr<RtcMediaStream> _remoteDisplay;
    quint64 _remoteDisplaySerial = 0;
    QList<RtcIceCandidate> _queuedRemoteCandidates;
    bool _remoteDescriptionSet = false;
    bool _ownOfferOutstanding = false;
    bool _descriptionSent = false;
    QList<CallSignalOutbound> _unsentCandidates;

    bool _attemptRunning = false;
    std::unique_ptr<TimerHandle> _delayTimer;
    std::unique_ptr<TimerHandle> _deadlineTimer;
};
