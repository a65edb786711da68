#pragma once

#include "calls/rtc/RtcConfiguration.h"
#include "calls/rtc/RtcConnectionWatchdog.h"
#include "calls/rtc/RtcMediaKind.h"
#include "calls/rtc/RtcSessionDescription.h"
#include "calls/rtc/RtcStatsReport.h"
#include "platform/Subscription.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

typedef struct _GstBuffer GstBuffer;
typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstWebRTCRTPTransceiver GstWebRTCRTPTransceiver;
class AudioOutput;
class EchoReference;
class LocalMediaStream;
class OwnerThreadRelay;
class RtcDataChannel;
class RtcMediaStream;
class RtcMediaTrack;
class VideoFrameSource;

enum class RtcPeerConnectionState { created, connecting, connected, disconnected, failed, closed };
enum class RtcIceConnectionState { created, checking, connected, completed, failed, disconnected, closed };

// A remote track as it arrives, with the stream it belongs to.
struct RtcTrackEvent
{
    std::shared_ptr<RtcMediaTrack> track;
    QList<std::shared_ptr<RtcMediaStream>> streams;
};

// How a peer connection plays what it receives and when it calls the peer gone.
struct RtcPeerConnectionOptions
{
    // Where received audio plays; the system output when none is given.
    std::shared_ptr<AudioOutput> audioOutput;
    // The id of the stream that gathers the received tracks.
    QString remoteStreamId = QStringLiteral("remote");
    std::chrono::milliseconds silenceBeforeDisconnected = RtcConnectionWatchdog::defaultSilence;
    // The shortest time between two RTCP reports of this side; GStreamer's 5 s when none. A side
    // that only receives is heard by the other one through its reports alone, and they must come
    // well within the other side's silence before "disconnected".
    std::optional<std::chrono::milliseconds> rtcpMinimumInterval;
    // Received video is shown as soon as it is decoded instead of at its play time: for a
    // connection without audio to keep in step with, this saves the jitter buffer's latency.
    bool showVideoOnArrival = false;
    // When set, also gets every RTP packet of received audio before it is decoded, on GStreamer's
    // threads (what a media server forwards); the audio still plays.
    std::function<void(GstBuffer *)> receivedAudioRtp;
    // Where the received audio is fed as it goes to the output, for the microphone's echo canceller.
    std::shared_ptr<EchoReference> echoReference;
};

// One WebRTC peer connection on one GStreamer webrtcbin (bundled, Opus audio, VP8 video).
//
// Threads: built, used and closed on one thread with an event loop (the owner's). webrtcbin's
// signals come on GStreamer's threads and are re-posted to the owner's thread in the order they
// came; after close() nothing more is reported. Operations throw RtcException (FormatException for
// a description or candidate that is not one); those still waiting when the connection closes fail.
//
// What webrtcbin does not do is made up for here: loopback addresses join the ICE agent's
// addresses; received tracks are gathered into one remote stream (its pads carry none);
// "disconnected" is reported when nothing has come from the peer for a while though webrtcbin
// still says connected (RtcConnectionWatchdog); and a remote offer's inactive media sections are
// applied as send-only ones and answered as inactive, because webrtcbin 1.22 stops receiving on the
// whole bundle once any of its sections is inactive. There is no ICE restart: build a new connection.
//
// A live connection renegotiates: tracks added with addSendOnlyTrack or removed again go into the
// next offer, and each later remote offer adds its new sections, received as tracks of their own.
class RtcPeerConnection : public QObject
{
    Q_OBJECT
public:
    using Options = RtcPeerConnectionOptions;

    // The jitter buffer of received media, in milliseconds.
    static constexpr unsigned jitterBufferLatencyMs = 100;

    // Builds and starts the connection; throws RtcException when webrtcbin cannot be made.
    explicit RtcPeerConnection(const RtcConfiguration &configuration, Options options = {}, QObject *parent = nullptr);
    // Closes without waiting for the teardown when close() was not awaited.
    ~RtcPeerConnection() override;

    const RtcConfiguration &configuration() const { return _configuration; }

    // From now on the received audio is fed there (none: nowhere), the tracks playing already included.
    void setEchoReference(std::shared_ptr<EchoReference> reference);
    // Sends the stream's tracks (one sending and receiving transceiver each) until the connection closes.
    void addStream(const std::shared_ptr<LocalMediaStream> &stream);
    // Receives a kind without sending it.
    void addReceiveOnly(RtcMediaKind kind);
    // Before the first offer. `protocol` is the sub-protocol the channel announces (none when empty).
    std::shared_ptr<RtcDataChannel> createDataChannel(const QString &label, const QString &protocol = {});
    // Sends a track whose RTP packets come from `source` (an element or bin with one "src" pad,
    // taken over) on a send-only transceiver of its own: a new media section at the end of the next
    // offer. Completes once the source's caps are in webrtcbin (its first packet has passed), so that
    // the offer names the track's SSRC; throws RtcException when none came within `limit`. The id is
    // for removeSendOnlyTrack.
    QCoro::Task<quint64> addSendOnlyTrack(GstElement *source, std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Stops sending the track; the next offer marks its media section inactive (sections are not reused).
    void removeSendOnlyTrack(quint64 id);

    QCoro::Task<RtcSessionDescription> createOffer(RtcOfferOptions options);
    QCoro::Task<RtcSessionDescription> createAnswer();
    QCoro::Task<> setLocalDescription(RtcSessionDescription description);
    QCoro::Task<> setRemoteDescription(RtcSessionDescription description);
    QCoro::Task<> addIceCandidate(RtcIceCandidate candidate);
    QCoro::Task<QList<RtcStatsReport>> getStats();
    // Stops reporting at once, fails waiting operations and stops the pipeline with a bounded wait.
    QCoro::Task<> close();

    bool isClosed() const { return _closed; }
    std::optional<RtcSessionDescription> remoteDescription() const { return _remoteDescription; }
    RtcPeerConnectionState connectionState() const;
    RtcIceConnectionState iceConnectionState() const;
    // The stream that gathers the received tracks; none before the first arrives.
    std::shared_ptr<RtcMediaStream> remoteStream() const { return _remoteStream; }

    struct Shared;

Q_SIGNALS:
    void iceCandidate(const RtcIceCandidate &candidate);
    void connectionStateChanged();
    void iceConnectionStateChanged();
    void track(const RtcTrackEvent &event);
    void dataChannel(const std::shared_ptr<RtcDataChannel> &channel);

private:
    template<typename T>
    QCoro::Task<T> _awaitPromise(std::function<void(void *promise)> emit, std::function<T(const void *reply)> read);
    void _onLocalCandidate(unsigned mlineIndex, const QString &candidate);
    void _onConnectionState(RtcPeerConnectionState state);
    void _onIceConnectionState(RtcIceConnectionState state);
    void _onRemoteTrack(RtcMediaKind kind, std::shared_ptr<VideoFrameSource> frames);
    void _onStall(bool stalled);
    void _requireOpen() const;
    void _ensureTransceiver(RtcMediaKind kind);
    void _stopReporting();
    void _releaseSendOnlyTracks();

    RtcConfiguration _configuration;
    QStringList _turnUrls;
    Options _options;
    std::shared_ptr<Shared> _shared;
    std::shared_ptr<OwnerThreadRelay> _relay;
    GstElement *_pipeline = nullptr;
    GstElement *_webrtc = nullptr;
    std::vector<unsigned long> _webrtcHandlers;
    unsigned long _pipelineHandler = 0;
    std::vector<Subscription> _rtpConsumers;
    std::vector<std::weak_ptr<LocalMediaStream>> _localStreams;
    std::set<RtcMediaKind> _transceiverKinds;
    QStringList _localMids;
    QStringList _remoteMids;
    // The media sections that the last remote offer made inactive and that were applied as send-only.
    QStringList _inactiveRemoteMids;
    struct SendOnlyTrack
    {
        GstElement *source;
        GstPad *sinkPad;
        GstWebRTCRTPTransceiver *transceiver;
    };
    std::map<quint64, SendOnlyTrack> _sendOnlyTracks;
    quint64 _nextSendOnlyTrack = 1;
    std::optional<RtcSessionDescription> _remoteDescription;
    std::shared_ptr<RtcMediaStream> _remoteStream;
    std::map<quint64, std::function<void()>> _pendingFailures;
    quint64 _nextPending = 1;
    RtcPeerConnectionState _connectionState = RtcPeerConnectionState::created;
    RtcIceConnectionState _iceConnectionState = RtcIceConnectionState::created;
    RtcConnectionWatchdog _watchdog;
    bool _closed = false;
};
