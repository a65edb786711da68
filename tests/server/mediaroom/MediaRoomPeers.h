#pragma once

#include "calls/group/MediaRoomWire.h"
#include "calls/rtc/RtcSessionDescription.h"
#include "platform/Completer.h"
#include "platform/KeyedAsyncMutex.h"

#include "livekit_rtc.pb.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class OwnerThreadRelay;
class RtcDataChannel;
class RtcPeerConnection;

namespace devserver {

class MediaRoomAudioFanOut;

// One participant's audio through the media room server, on two peer connections as the media
// server keeps them: the publisher connection answers the participant's offers and receives its
// microphone; the subscriber connection offers the participant everybody else's audio, starting with
// a data channel alone and renegotiating (one exchange at a time) whenever a track is forwarded or
// stops. Event loop thread only; the callbacks run there too.
class MediaRoomPeers : public QObject
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<void(const livekit::SignalResponse &)> send;
        // The first packet of the participant's microphone came.
        std::function<void()> audioArrived;
        std::function<void(bool speaking, float level)> speakingChanged;
        std::function<void()> subscriberConnected;
    };

    explicit MediaRoomPeers(Callbacks callbacks, QObject *parent = nullptr);
    ~MediaRoomPeers() override;

    // Makes the subscriber connection's first offer.
    void start();
    void handleOffer(const livekit::SessionDescription &offer);
    void handleAnswer(const livekit::SessionDescription &answer);
    void handleTrickle(const livekit::TrickleRequest &trickle);

    // The participant's microphone, for the others' subscriber connections.
    const std::shared_ptr<MediaRoomAudioFanOut> &audio() const { return _audio; }
    bool audioHasArrived() const { return _audioArrived; }
    // Sends another participant's audio to this one, or stops; takes effect in the next exchange.
    void forward(const QString &publisherSid, std::shared_ptr<MediaRoomAudioFanOut> audio);
    void stopForwarding(const QString &publisherSid);

private:
    struct Forwarded
    {
        quint64 track;
        quint64 outlet;
        std::shared_ptr<MediaRoomAudioFanOut> audio;
    };

    QCoro::Task<> _answerPublisher(RtcSessionDescription offer);
    QCoro::Task<> _addCandidate(bool publisher, RtcIceCandidate candidate);
    QCoro::Task<> _negotiateSubscriber();
    QCoro::Task<> _applyForwarding();
    void _sendCandidate(const RtcIceCandidate &candidate, livekit::SignalTarget target);

    Callbacks _callbacks;
    std::shared_ptr<OwnerThreadRelay> _relay;
    std::shared_ptr<MediaRoomAudioFanOut> _audio;
    std::unique_ptr<RtcPeerConnection> _publisher;
    std::unique_ptr<RtcPeerConnection> _subscriber;
    std::shared_ptr<RtcDataChannel> _channel;
    MediaRoomCandidateGate _publisherCandidates;
    MediaRoomCandidateGate _subscriberCandidates;
    KeyedAsyncMutex _exchanges;
    std::map<QString, std::shared_ptr<MediaRoomAudioFanOut>> _wanted;
    std::map<QString, Forwarded> _forwarded;
    std::optional<Completer<std::optional<RtcSessionDescription>>> _pendingAnswer;
    bool _negotiating = false;
    bool _renegotiate = false;
    bool _audioArrived = false;
    bool _subscriberUp = false;
};

} // namespace devserver
