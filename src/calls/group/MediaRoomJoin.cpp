/*
 * Drives one join from the server's messages to two live peer connections. Each message enters
 * through _onResponse, which stores what it brought or starts a detached coroutine, then wakes the
 * waiters; every wait goes through _waitUntil, which checks its condition again on each wake.
 * Offers, answers and candidates of one connection take turns under that connection's key in
 * _exchanges. Whatever breaks the join goes to _end, which keeps the first reason and makes the
 * pending waits throw it.
 */
#include "calls/group/MediaRoomJoin.h"

#include "calls/group/MediaRoomException.h"
#include "calls/group/MediaRoomSignalling.h"
#include "calls/rtc/LocalMediaStream.h"
#include "calls/rtc/RtcPeerConnection.h"
#include "platform/AsyncTask.h"
#include "platform/FormatException.h"
#include "platform/Log.h"

#include <QPointer>

namespace {

const QString subscriberKey = QStringLiteral("subscriber");
const QString publisherKey = QStringLiteral("publisher");

// An idle subscriber connection legitimately hears nothing at all.
constexpr auto neverSilent = std::chrono::milliseconds::max();

// Must pick the same side as _connection, so that a candidate waits for the lock of the connection
// it is added to.
QString keyOf(livekit::SignalTarget target)
{
    return target == livekit::SUBSCRIBER ? subscriberKey : publisherKey;
}

} // namespace

MediaRoomJoin::MediaRoomJoin(QSslConfiguration tls, std::shared_ptr<AudioOutput> audioOutput, QObject *parent)
    : QObject(parent), _audioOutput(std::move(audioOutput)), _signalling(new MediaRoomSignalling(std::move(tls), this)),
      _subscriberCandidates([this](const RtcIceCandidate &c) { _sendCandidate(c, livekit::SUBSCRIBER); }),
      _publisherCandidates([this](const RtcIceCandidate &c) { _sendCandidate(c, livekit::PUBLISHER); })
{
    _responseSubscription =
        _signalling->responses().subscribe([this](const livekit::SignalResponse &response) { _onResponse(response); });
    // A lost socket always leaves a fresh join possible.
    _lostSubscription = _signalling->lost().subscribe([this](const QString &reason) { _end({reason, true}); });
}

MediaRoomJoin::~MediaRoomJoin()
{
    // Set before the waiters wake: one that resumes at once finds the join closed, one that
    // resumes later finds its QPointer null. Both throw before touching a member.
    _closed = true;
    _wakeup.notify();
}

QCoro::Task<livekit::JoinResponse> MediaRoomJoin::open(QString mediaUrl, QString token)
{
    MediaRoomSignalling *const signalling = _signalling;
    co_await signalling->open(mediaUrl, token);
    // The conditions are locals: GCC 12 destroys a lambda written inside a co_await expression twice.
    const std::function<bool()> joined = [this] { return _join.has_value(); };
    co_await _waitUntil(joined);
    // With the publisher as primary there is nothing to wait for here: that connection comes up
    // only through the offer made in publish().
    if (_join->subscriber_primary()) {
        const std::function<bool()> primaryUp = [this] { return _primaryUp; };
        co_await _waitUntil(primaryUp);
    }
    const livekit::JoinResponse join = *_join;
    co_return join;
}

QCoro::Task<livekit::TrackInfo> MediaRoomJoin::publish(std::shared_ptr<LocalMediaStream> microphone, bool muted)
{
    const std::function<bool()> joined = [this] { return _join.has_value(); };
    // _onJoined builds both connections, so past this wait _publisher and _subscriber are set.
    co_await _waitUntil(joined);
    const auto tracks = microphone->audioTracks();
    if (tracks.isEmpty()) {
        throw MediaRoomException(QStringLiteral("The microphone gives no audio"));
    }
    // The server repeats this id in its trackPublished message, which is how its track is matched
    // to this request in _published.
    const QString cid = tracks.first()->id();
    livekit::SignalRequest request;
    livekit::AddTrackRequest *add = request.mutable_add_track();
    add->set_cid(cid.toStdString());
    add->set_name("microphone");
    add->set_type(livekit::AUDIO);
    add->set_source(livekit::MICROPHONE);
    add->set_muted(muted);
    _send(request);
    const std::function<bool()> published = [this, cid] { return _published.count(cid) > 0; };
    co_await _waitUntil(published);
    const livekit::TrackInfo track = _published.at(cid);

    // The connection by a local pointer, and this object checked after each wait: a join that goes
    // away meanwhile fails the connection's pending step, and nothing of it is read again.
    QPointer<MediaRoomJoin> self(this);
    {
        // The server's candidates for the publisher wait for this same lock, so they are added
        // only after its answer has been applied.
        auto exchange = co_await _exchanges.lock(publisherKey);
        _requireUsable(self);
        RtcPeerConnection *const publisher = _publisher.get();
        publisher->addStream(microphone);
        // The room plays through the subscriber connection: the microphone's echo canceller takes
        // that out of what it sends.
        _subscriber->setEchoReference(microphone->echoReference());
        // A local, as GCC 12 mishandles a braced list inside a co_await expression.
        const RtcOfferOptions sendOnly{false, false};
        const RtcSessionDescription offer = co_await publisher->createOffer(sendOnly);
        _requireUsable(self);
        co_await publisher->setLocalDescription(offer);
        _requireUsable(self);
        livekit::SignalRequest offerRequest;
        *offerRequest.mutable_offer() = MediaRoomWire::toMessage(offer);
        _send(offerRequest);
        // Opened only after the offer has gone out, so the server knows the description before the
        // candidates that belong to it.
        _publisherCandidates.open();
        const std::function<bool()> answered = [this] { return _publisherAnswer.has_value(); };
        // Waiting with the lock held cannot block itself: _onResponse stores the answer without
        // taking the lock.
        co_await _waitUntil(answered);
        // Taking the answer out leaves the slot empty, so a later exchange waits for its own
        // answer instead of reusing this one.
        const RtcSessionDescription answer = *std::exchange(_publisherAnswer, std::nullopt);
        co_await publisher->setRemoteDescription(answer);
        _requireUsable(self);
    }
    // Waited for outside the lock, because the server's candidates need that lock to be added and
    // the connection may not come up without them.
    const std::function<bool()> connected = [this] {
        return _publisher->connectionState() == RtcPeerConnectionState::connected;
    };
    co_await _waitUntil(connected);
    co_return track;
}

void MediaRoomJoin::mute(const QString &trackSid, bool muted)
{
    livekit::SignalRequest request;
    request.mutable_mute()->set_sid(trackSid.toStdString());
    request.mutable_mute()->set_muted(muted);
    _send(request);
}

// Has to come before close(), after which _send drops every request.
void MediaRoomJoin::leave()
{
    livekit::SignalRequest request;
    request.mutable_leave()->set_reason(livekit::CLIENT_INITIATED);
    request.mutable_leave()->set_action(livekit::LeaveRequest::DISCONNECT);
    _send(request);
}

QCoro::Task<> MediaRoomJoin::close()
{
    // Comes first so that state changes caused by the closing itself are ignored by _end: a join
    // closed from outside publishes no ending. Pending waits throw when woken.
    _closed = true;
    _wakeup.notify();
    _signalling->close();
    // Both at once, each bounded.
    std::vector<QCoro::Task<>> closing;
    for (const auto *connection : {&_subscriber, &_publisher}) {
        // Both are null when the join closes before its response came.
        if (*connection) {
            closing.push_back((*connection)->close());
        }
    }
    // The tasks started running when they were created, so waiting for them in turn takes about as
    // long as the slower one, not the sum.
    for (auto &task : closing) {
        co_await std::move(task);
    }
}

QList<livekit::SignalResponse> MediaRoomJoin::takeRoomBacklog()
{
    // Leaving the optional empty is what switches _onResponse over to publishing directly. If an
    // update and a speaker change were waiting, the first call returns both in order and a second
    // call returns an empty list. The caller should be subscribed to roomMessages before the next
    // message is handled, or it misses that one.
    return std::exchange(_roomBacklog, std::nullopt).value_or(QList<livekit::SignalResponse>());
}

bool MediaRoomJoin::isPrimaryUp() const
{
    return _primaryUp;
}

QString MediaRoomJoin::token() const
{
    return _signalling->token();
}

void MediaRoomJoin::_send(const livekit::SignalRequest &request)
{
    // Only closing stops requests; a join that has ended but is not yet closed still hands them to
    // the signalling.
    if (!_closed) {
        _signalling->send(request);
    }
}

void MediaRoomJoin::_sendCandidate(const RtcIceCandidate &candidate, livekit::SignalTarget target)
{
    livekit::SignalRequest request;
    *request.mutable_trickle() = MediaRoomWire::toTrickle(candidate, target);
    _send(request);
}

void MediaRoomJoin::_onResponse(const livekit::SignalResponse &response)
{
    try {
        switch (response.message_case()) {
        case livekit::SignalResponse::kJoin:
            _onJoined(response.join());
            break;
        case livekit::SignalResponse::kOffer:
            // The message is converted before the coroutine starts, so an unreadable one throws
            // here and is caught below, not inside the detached task.
            startDetached(_answerSubscriber(MediaRoomWire::fromMessage(response.offer())),
                          QStringLiteral("groupcall.subscriberOffer"));
            break;
        case livekit::SignalResponse::kAnswer:
            _publisherAnswer = MediaRoomWire::fromMessage(response.answer());
            break;
        case livekit::SignalResponse::kTrickle:
            startDetached(_addCandidate(response.trickle().target(), MediaRoomWire::fromTrickle(response.trickle())),
                          QStringLiteral("groupcall.trickle"));
            break;
        case livekit::SignalResponse::kTrackPublished:
            _published[QString::fromStdString(response.track_published().cid())] = response.track_published().track();
            break;
        case livekit::SignalResponse::kUpdate:
        case livekit::SignalResponse::kSpeakersChanged:
            if (_roomBacklog) {
                _roomBacklog->append(response);
            } else {
                _roomMessages.publish(response);
            }
            break;
        case livekit::SignalResponse::kLeave: {
            const livekit::LeaveRequest &leave = response.leave();
            // Any action other than DISCONNECT allows a fresh join: PARTICIPANT_REMOVED with
            // DISCONNECT gives canRejoin false, the same reason with another action gives true.
            _end({QString::fromStdString(livekit::DisconnectReason_Name(leave.reason())),
                  leave.action() != livekit::LeaveRequest::DISCONNECT});
            break;
        }
        default:
            // What this client does not use: quality, stream states, subscription permissions and the like.
            break;
        }
    } catch (const FormatException &e) {
        _end({QStringLiteral("Media server sent an unreadable message: ") + e.message(), true});
    }
    // Runs after every message, whatever its kind; waiters whose condition still does not hold go
    // back to waiting.
    _wakeup.notify();
}

void MediaRoomJoin::_onJoined(const livekit::JoinResponse &join)
{
    // A repeated join response is ignored, since building new connections would destroy the ones
    // that running exchanges hold by plain pointer.
    if (_join) {
        return;
    }
    // Waiters take a set _join to mean that the connections exist. That holds because nothing
    // suspends between here and their creation.
    _join = join;
    const RtcConfiguration configuration = MediaRoomWire::configurationFrom(join.ice_servers());
    RtcPeerConnectionOptions subscriberOptions;
    subscriberOptions.audioOutput = _audioOutput;
    subscriberOptions.remoteStreamId = QStringLiteral("room");
    subscriberOptions.silenceBeforeDisconnected = neverSilent;
    _subscriber = std::make_unique<RtcPeerConnection>(configuration, subscriberOptions);
    RtcPeerConnectionOptions publisherOptions;
    publisherOptions.audioOutput = _audioOutput;
    publisherOptions.silenceBeforeDisconnected = publisherSilence;
    _publisher = std::make_unique<RtcPeerConnection>(configuration, publisherOptions);
    connect(_subscriber.get(), &RtcPeerConnection::iceCandidate, this,
            [this](const RtcIceCandidate &c) { _subscriberCandidates.add(c); });
    connect(_publisher.get(), &RtcPeerConnection::iceCandidate, this,
            [this](const RtcIceCandidate &c) { _publisherCandidates.add(c); });
    _watch(_subscriber.get());
    _watch(_publisher.get());
}

void MediaRoomJoin::_watch(RtcPeerConnection *connection)
{
    connect(connection, &RtcPeerConnection::connectionStateChanged, this, [this, connection] {
        const RtcPeerConnectionState state = connection->connectionState();
        // Either connection ends the join, not just the primary one, and disconnected counts the
        // same as failed.
        if (state == RtcPeerConnectionState::failed || state == RtcPeerConnectionState::disconnected) {
            _end({QStringLiteral("Media connection failed"), true});
        }
        const RtcPeerConnection *primary = _join->subscriber_primary() ? _subscriber.get() : _publisher.get();
        // Fires once per join. With a primary subscriber, the publisher reaching connected emits
        // nothing and only wakes publish() through the notify below.
        if (!_primaryUp && connection == primary && state == RtcPeerConnectionState::connected) {
            _primaryUp = true;
            Q_EMIT primaryUp();
        }
        _wakeup.notify();
    });
}

void MediaRoomJoin::_end(const Ending &ending)
{
    // The first ending wins. If a leave request with DISCONNECT is followed by the loss of the
    // socket, canRejoin stays false although the loss alone would allow a fresh join.
    if (_ending || _closed) {
        return;
    }
    _ending = ending;
    qCInfo(logGroupCall).noquote() << logLine(QStringLiteral("mediaRoom joinEnded"),
                                              {{QStringLiteral("reason"), ending.reason},
                                               {QStringLiteral("canRejoin"), ending.canRejoin}});
    // _ending is already set, so woken waiters throw its reason and subscribers of ended() see
    // isUsable() as false.
    _wakeup.notify();
    _ended.publish(ending);
}

// Runs detached with nobody to catch its exceptions, so a failure becomes the join's ending. The
// offer is taken by value because the message is gone by the time later steps run.
QCoro::Task<> MediaRoomJoin::_answerSubscriber(RtcSessionDescription offer)
{
    QPointer<MediaRoomJoin> self(this);
    auto exchange = co_await _exchanges.lock(subscriberKey);
    try {
        // The lock outlives the join and passes from waiter to waiter a turn of the event loop
        // apart: the join may have gone while this one waited for it.
        _requireUsable(self);
        // A server may offer before its join response, which builds the connections: the offer
        // waits for it, holding back the exchanges that came after it.
        const std::function<bool()> joined = [this] { return _join.has_value(); };
        co_await _waitUntil(joined);
        RtcPeerConnection *const subscriber = _subscriber.get();
        co_await subscriber->setRemoteDescription(offer);
        _requireUsable(self);
        const RtcSessionDescription answer = co_await subscriber->createAnswer();
        _requireUsable(self);
        co_await subscriber->setLocalDescription(answer);
        _requireUsable(self);
        livekit::SignalRequest request;
        *request.mutable_answer() = MediaRoomWire::toMessage(answer);
        _send(request);
        // As on the publisher side, the description goes out before the candidates. Later offers
        // pass here again.
        _subscriberCandidates.open();
    } catch (const std::exception &) {
        if (self) {
            _end({QStringLiteral("Media connection failed: ") + describeException(std::current_exception()), true});
        }
    }
}

QCoro::Task<> MediaRoomJoin::_addCandidate(livekit::SignalTarget target, RtcIceCandidate candidate)
{
    QPointer<MediaRoomJoin> self(this);
    // After the description exchange in progress, which the candidate may belong to.
    auto exchange = co_await _exchanges.lock(keyOf(target));
    try {
        _requireUsable(self);
        const std::function<bool()> joined = [this] { return _join.has_value(); };
        // A candidate may arrive before the join response, when there is no connection to add it
        // to yet.
        co_await _waitUntil(joined);
        co_await _connection(target)->addIceCandidate(candidate);
    } catch (const std::exception &) {
        if (self) {
            _end({QStringLiteral("Media connection failed: ") + describeException(std::current_exception()), true});
        }
    }
}

RtcPeerConnection *MediaRoomJoin::_connection(livekit::SignalTarget target) const
{
    return target == livekit::SUBSCRIBER ? _subscriber.get() : _publisher.get();
}

// Static and given a QPointer so that it can be called after the join is destroyed. Closed is
// tested before ended, so a join that is both reports the closing, not the original reason.
void MediaRoomJoin::_requireUsable(const QPointer<MediaRoomJoin> &self)
{
    if (!self || self->_closed) {
        throw MediaRoomException(QStringLiteral("Media server connection closed"));
    }
    if (self->_ending) {
        throw MediaRoomException(self->_ending->reason);
    }
}

QCoro::Task<> MediaRoomJoin::_waitUntil(std::function<bool()> done)
{
    const QPointer<MediaRoomJoin> self(this);
    while (true) {
        // Must precede done(), whose captured this may dangle after a wait. A condition that
        // already holds returns without suspending.
        _requireUsable(self);
        if (done()) {
            co_return;
        }
        // One wakeup serves all waiters, so waking says only that something changed, hence the
        // loop.
        co_await _wakeup.wait();
    }
}
