/*
 * Runs a participant's two connections as coroutines on the event loop. forward and stopForwarding
 * record in _wanted whose audio the participant should hear; _negotiateSubscriber brings
 * _forwarded into line with it, sends an offer and waits for the answer that handleAnswer delivers
 * through _pendingAnswer. The participant's own offers go through _answerPublisher. A lock per
 * connection in _exchanges keeps description exchanges and candidates from overlapping. Microphone
 * packets skip all this and go straight to the fan-out, while news of the first packet and of
 * speaking is posted through _relay.
 */
#include "server/mediaroom/MediaRoomPeers.h"

#include "calls/rtc/OwnerThreadRelay.h"
#include "calls/rtc/RtcDataChannel.h"
#include "calls/rtc/RtcPeerConnection.h"
#include "platform/AsyncTask.h"
#include "platform/Log.h"
#include "server/mediaroom/MediaRoomAudioFanOut.h"
#include "server/mediaroom/MediaRoomSpeechMeter.h"

#include <QPointer>

#include <atomic>

namespace devserver {

namespace {

const QString publisherKey = QStringLiteral("publisher");
const QString subscriberKey = QStringLiteral("subscriber");

// The server never waits for silence to call a participant gone: its socket tells.
constexpr auto neverSilent = std::chrono::milliseconds::max();

} // namespace

MediaRoomPeers::MediaRoomPeers(Callbacks callbacks, QObject *parent)
    : QObject(parent), _callbacks(std::move(callbacks)), _relay(OwnerThreadRelay::create(this)),
      _audio(std::make_shared<MediaRoomAudioFanOut>()),
      _publisherCandidates([this](const RtcIceCandidate &c) { _sendCandidate(c, livekit::PUBLISHER); }),
      _subscriberCandidates([this](const RtcIceCandidate &c) { _sendCandidate(c, livekit::SUBSCRIBER); })
{
    RtcPeerConnectionOptions publisherOptions;
    publisherOptions.silenceBeforeDisconnected = neverSilent;
    auto relay = _relay;
    publisherOptions.audioOutput = std::make_shared<MediaRoomSpeechMeter>([relay, this](bool speaking, float level) {
        relay->post([this, speaking, level] { _callbacks.speakingChanged(speaking, level); });
    });
    // Shared, since an atomic cannot be copied into the lambda. exchange(false) returns true for
    // the first packet alone, so a stream of packets posts a single arrival notice.
    auto first = std::make_shared<std::atomic<bool>>(true);
    // The lambda holds its own share of the fan-out, so a packet that arrives while the connection
    // is still stopping has somewhere to go even when this object is gone.
    publisherOptions.receivedAudioRtp = [audio = _audio, first, relay, this](GstBuffer *packet) {
        audio->push(packet);
        if (first->exchange(false)) {
            relay->post([this] {
                _audioArrived = true;
                _callbacks.audioArrived();
            });
        }
    };
    _publisher = std::make_unique<RtcPeerConnection>(RtcConfiguration{}, publisherOptions);
    RtcPeerConnectionOptions subscriberOptions;
    subscriberOptions.silenceBeforeDisconnected = neverSilent;
    _subscriber = std::make_unique<RtcPeerConnection>(RtcConfiguration{}, subscriberOptions);
    // Created before the first offer, which thus has something to negotiate even when there is
    // nobody to hear yet.
    _channel = _subscriber->createDataChannel(QStringLiteral("_reliable"));

    connect(_publisher.get(), &RtcPeerConnection::iceCandidate, this,
            [this](const RtcIceCandidate &c) { _publisherCandidates.add(c); });
    connect(_subscriber.get(), &RtcPeerConnection::iceCandidate, this,
            [this](const RtcIceCandidate &c) { _subscriberCandidates.add(c); });
    connect(_subscriber.get(), &RtcPeerConnection::connectionStateChanged, this, [this] {
        // The flag makes this a report of the first connection; a later drop and reconnect does
        // not repeat it.
        if (!_subscriberUp && _subscriber->connectionState() == RtcPeerConnectionState::connected) {
            _subscriberUp = true;
            _callbacks.subscriberConnected();
        }
    });
}

MediaRoomPeers::~MediaRoomPeers()
{
    _relay->close();
    // Wakes a negotiation that still waits for the participant's answer. The QPointer is cleared
    // only later, in QObject's destructor, so the empty answer is what tells a coroutine resumed
    // from here to stop.
    if (_pendingAnswer) {
        _pendingAnswer->complete(std::nullopt);
    }
    // The others' audio stops coming here; the connections stop in the background.
    for (const auto &[sid, forwarded] : _forwarded) {
        forwarded.audio->removeOutlet(forwarded.outlet);
    }
}

void MediaRoomPeers::start()
{
    startDetached(_negotiateSubscriber(), QStringLiteral("mediaroom.subscriber"));
}

void MediaRoomPeers::handleOffer(const livekit::SessionDescription &offer)
{
    // The message is converted before the coroutine starts, so a malformed description throws to
    // the caller, which ends the session, and not inside the detached task. handleTrickle does the
    // same.
    startDetached(_answerPublisher(MediaRoomWire::fromMessage(offer)), QStringLiteral("mediaroom.publisher"));
}

void MediaRoomPeers::handleAnswer(const livekit::SessionDescription &answer)
{
    // An answer that no offer waits for is dropped unread, and the reset makes a second answer to
    // the same offer such a one.
    if (_pendingAnswer) {
        _pendingAnswer->complete(MediaRoomWire::fromMessage(answer));
        _pendingAnswer.reset();
    }
}

void MediaRoomPeers::handleTrickle(const livekit::TrickleRequest &trickle)
{
    startDetached(_addCandidate(trickle.target() == livekit::PUBLISHER, MediaRoomWire::fromTrickle(trickle)),
                  QStringLiteral("mediaroom.trickle"));
}

void MediaRoomPeers::forward(const QString &publisherSid, std::shared_ptr<MediaRoomAudioFanOut> audio)
{
    _wanted[publisherSid] = std::move(audio);
    start();
}

void MediaRoomPeers::stopForwarding(const QString &publisherSid)
{
    // A sid that was never forwarded causes no exchange: a leaving participant is reported to all
    // the others, even if its microphone never sent a packet.
    if (_wanted.erase(publisherSid) > 0) {
        start();
    }
}

void MediaRoomPeers::_sendCandidate(const RtcIceCandidate &candidate, livekit::SignalTarget target)
{
    livekit::SignalResponse response;
    *response.mutable_trickle() = MediaRoomWire::toTrickle(candidate, target);
    _callbacks.send(response);
}

// The coroutines below use the connections by local pointers and check this object after each
// wait: peers that go away meanwhile fail their connections' pending steps, and nothing of them is
// read again.
QCoro::Task<> MediaRoomPeers::_answerPublisher(RtcSessionDescription offer)
{
    QPointer<MediaRoomPeers> self(this);
    // Held until the coroutine ends, so candidates for this connection wait until the offer they
    // came after is applied.
    auto lock = co_await _exchanges.lock(publisherKey);
    if (!self) {
        co_return;
    }
    RtcPeerConnection *const publisher = _publisher.get();
    co_await publisher->setRemoteDescription(offer);
    if (!self) {
        co_return;
    }
    const RtcSessionDescription answer = co_await publisher->createAnswer();
    if (!self) {
        co_return;
    }
    co_await publisher->setLocalDescription(answer);
    if (!self) {
        co_return;
    }
    livekit::SignalResponse response;
    *response.mutable_answer() = MediaRoomWire::toMessage(answer);
    _callbacks.send(response);
    // The gate opens after the answer is sent, so that no candidate reaches the participant ahead
    // of the description it belongs to.
    _publisherCandidates.open();
}

QCoro::Task<> MediaRoomPeers::_addCandidate(bool publisher, RtcIceCandidate candidate)
{
    QPointer<MediaRoomPeers> self(this);
    // After the description exchange in progress, which the candidate may belong to.
    auto lock = co_await _exchanges.lock(publisher ? publisherKey : subscriberKey);
    if (self) {
        RtcPeerConnection *const connection = publisher ? _publisher.get() : _subscriber.get();
        co_await connection->addIceCandidate(candidate);
    }
}

QCoro::Task<> MediaRoomPeers::_negotiateSubscriber()
{
    // Requests during a running exchange are merged: three calls to forward while an answer is
    // awaited set the flag three times and lead to one further exchange that covers them all.
    if (_negotiating) {
        _renegotiate = true;
        co_return;
    }
    _negotiating = true;
    QPointer<MediaRoomPeers> self(this);
    try {
        do {
            // Cleared before _applyForwarding reads _wanted. Cleared after it, a change made
            // during one of the waits would be forgotten.
            _renegotiate = false;
            auto lock = co_await _exchanges.lock(subscriberKey);
            if (!self) {
                co_return;
            }
            co_await _applyForwarding();
            if (!self) {
                co_return;
            }
            RtcPeerConnection *const subscriber = _subscriber.get();
            // A local, as GCC 12 mishandles a braced list inside a co_await expression.
            const RtcOfferOptions sendOnly{false, false};
            const RtcSessionDescription offer = co_await subscriber->createOffer(sendOnly);
            if (!self) {
                co_return;
            }
            Completer<std::optional<RtcSessionDescription>> answered;
            // Stored before the offer is sent, so that the answer finds a completer waiting
            // whenever it comes.
            _pendingAnswer = answered;
            livekit::SignalResponse response;
            *response.mutable_offer() = MediaRoomWire::toMessage(offer);
            _callbacks.send(response);
            _subscriberCandidates.open();
            const std::optional<RtcSessionDescription> answer = co_await answered;
            if (!self || !answer) {
                co_return;
            }
            // Applied only now: webrtcbin starts sending a new track's packets once its own offer is
            // applied, and packets with an SSRC that the participant's connection does not know yet
            // (its answer not made) are lost to it for good.
            co_await subscriber->setLocalDescription(offer);
            if (!self) {
                co_return;
            }
            co_await subscriber->setRemoteDescription(*answer);
            if (!self) {
                co_return;
            }
        } while (_renegotiate);
    } catch (const std::exception &) {
        if (self) {
            qCWarning(logGroupCall).noquote() << logLine(QStringLiteral("mediaroom subscriber negotiation failed"),
                                                         {{QStringLiteral("error"), describeException(std::current_exception())}});
        }
    }
    // Reached after a failure too, so the next call to start, forward or stopForwarding can begin
    // a new exchange.
    if (self) {
        _negotiating = false;
    }
}

// Works on the difference by sid: with A and B forwarded and B and C wanted, A's outlet and track
// are removed, B is left as it is and C gets a new source and track. The caller holds the
// subscriber lock and makes the offer that tells the participant of the change.
QCoro::Task<> MediaRoomPeers::_applyForwarding()
{
    for (auto it = _forwarded.begin(); it != _forwarded.end();) {
        if (_wanted.count(it->first)) {
            ++it;
            continue;
        }
        it->second.audio->removeOutlet(it->second.outlet);
        _subscriber->removeSendOnlyTrack(it->second.track);
        it = _forwarded.erase(it);
    }
    // What is wanted may change while a track is added: the next exchange picks that up.
    const auto wanted = _wanted;
    QPointer<MediaRoomPeers> self(this);
    for (const auto &[sid, audio] : wanted) {
        if (_forwarded.count(sid)) {
            continue;
        }
        quint64 outlet = 0;
        // Outside the try block because a throw from makeSource comes before it registers an
        // outlet, so there is nothing to undo.
        GstElement *source = audio->makeSource(outlet);
        try {
            RtcPeerConnection *const subscriber = _subscriber.get();
            const quint64 track = co_await subscriber->addSendOnlyTrack(source);
            // The outlet is not in _forwarded yet, so the destructor did not remove it. The local
            // copy of the wanted map keeps the fan-out alive for this call.
            if (!self) {
                audio->removeOutlet(outlet);
                co_return;
            }
            _forwarded.emplace(sid, Forwarded{track, outlet, audio});
        } catch (...) {
            audio->removeOutlet(outlet);
            throw;
        }
    }
}

} // namespace devserver
