/*
 * Keeps this device in one media room while the joins that carry it come and go. connect opens a
 * join, _adopt ties its messages and its ending to the roster and the event feed, and an ending
 * that allows it starts _rejoin, which tries new joins until one works or the plan gives up.
 * connect, disconnect and _rejoin each raise _generation, and a run that resumes to find another
 * number must leave the members alone. The captured microphone outlives the joins and is published
 * again on a new one. State is changed before its event goes out, so listeners read the new state.
 */
#include "calls/group/MediaRoomClient.h"

#include "calls/group/MediaRoomException.h"
#include "calls/group/MediaRoomListener.h"
#include "calls/group/MediaRoomRejoinPlan.h"
#include "calls/group/TimeLimit.h"
#include "calls/rtc/AudioOutput.h"
#include "calls/rtc/LocalMediaStream.h"
#include "calls/rtc/MediaSourceFactory.h"
#include "net/PlatformTrust.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "platform/DeleteLater.h"
#include "platform/Log.h"
#include "platform/StateError.h"

#include <QPointer>

namespace {

// One key for all microphone work, so that a user's switch and the publishing in a rejoin never
// overlap.
const QString microphoneTurn = QStringLiteral("microphone");

// The run that a join's close is, holding the join until it is closed.
QCoro::Task<> closeJoin(std::shared_ptr<MediaRoomJoin> join)
{
    co_await join->close();
}

// Takes copies of everything it uses, because a run that exceeds its time limit may continue after
// the caller has moved on.
QCoro::Task<livekit::JoinResponse> openJoin(std::shared_ptr<MediaRoomJoin> join, QString mediaUrl, QString token)
{
    co_return co_await join->open(mediaUrl, token);
}

} // namespace

MediaRoomClient::MediaRoomClient(MediaRoomClientOptions options, QObject *parent)
    : QObject(parent),
      _mediaSources(options.mediaSources ? options.mediaSources : std::make_shared<MediaSourceFactory>()),
      _audioOutput(options.audioOutput ? options.audioOutput : AudioOutput::system()),
      _tls(options.tls ? *options.tls : PlatformTrust::clientConfiguration())
{}

MediaRoomClient::~MediaRoomClient()
{
    if (_pauseWaiter) {
        // Ends a rejoin that waits in _pause. It tests the false result before anything else and
        // returns without touching this object.
        _pauseWaiter->complete(false);
    }
}

std::unique_ptr<MediaRoomListener> MediaRoomClient::createListener() const
{
    return std::make_unique<MediaRoomListener>(_events.stream());
}

std::shared_ptr<MediaRoomJoin> MediaRoomClient::_makeJoin() const
{
    // Let go of later: a join may end inside one of its own calls.
    return std::shared_ptr<MediaRoomJoin>(new MediaRoomJoin(_tls, _audioOutput), DeleteLater());
}

QCoro::Task<> MediaRoomClient::connect(QString mediaUrl, QString token)
{
    // Each connect needs a client at rest. A failed one puts the state back to disconnected, so
    // the same client may try again.
    if (_disposed || _state != MediaRoomConnectionState::disconnected) {
        throw StateError(QStringLiteral("The room client is already in a room"));
    }
    const quint64 generation = ++_generation;
    _mediaUrl = mediaUrl;
    _token = token;
    _state = MediaRoomConnectionState::connecting;
    const auto join = _makeJoin();
    // Held from the start, so that a disconnect meanwhile closes it.
    _join = join;
    QPointer<MediaRoomClient> self(this);
    std::optional<livekit::JoinResponse> response;
    std::exception_ptr failure;
    try {
        response = co_await join->open(mediaUrl, token);
    } catch (...) {
        // Kept for later because C++ allows no co_await inside a handler, and the join is to be
        // closed before the failure is passed on.
        failure = std::current_exception();
    }
    const bool current = self && _generation == generation;
    if (failure || !current) {
        // If the generation moved on, disconnect has already taken the join and set the state, and
        // both may belong to a newer connect by now.
        if (current) {
            _join.reset();
            _state = MediaRoomConnectionState::disconnected;
        }
        // From here on no member is read, since the client may be destroyed during this wait.
        co_await closeJoin(join);
        if (failure) {
            std::rethrow_exception(failure);
        }
        // The join itself succeeded but the client was left meanwhile; throwing keeps the caller
        // from taking this for a room it is in.
        throw MediaRoomException(QStringLiteral("Left the room while joining"));
    }
    _adopt(join, *response);
    // The signal may have fired before _adopt connected to it, so the join is asked once. If it is
    // not up yet, connect returns in the connecting state and the signal completes it later.
    if (join->isPrimaryUp()) {
        _onPrimaryUp();
    }
}

void MediaRoomClient::_adopt(std::shared_ptr<MediaRoomJoin> join, const livekit::JoinResponse &response)
{
    _join = join;
    _token = join->token();
    // The roster starts from the join response before any message is applied; the other way round
    // this reset would wipe out those updates.
    _roster.reset(response);
    _joinMessages = join->roomMessages().subscribe(
        [this](const livekit::SignalResponse &message) { _onRoomMessage(message); });
    // Messages that arrived before the subscription are applied now, so changes between the join
    // response and this point are not lost.
    for (const livekit::SignalResponse &message : join->takeRoomBacklog()) {
        _onRoomMessage(message);
    }
    _joinEnded = join->ended().subscribe([this](const MediaRoomJoin::Ending &ending) { _onEnded(ending); });
    _joinPrimaryUp = QObject::connect(join.get(), &MediaRoomJoin::primaryUp, this, &MediaRoomClient::_onPrimaryUp);
}

void MediaRoomClient::_onRoomMessage(const livekit::SignalResponse &message)
{
    if (message.has_update()) {
        _emit(_roster.apply(message.update()));
    } else if (message.has_speakers_changed()) {
        _emit(_roster.apply(message.speakers_changed()));
    }
    // Copied after each message so that a rejoin opens with the join's latest token. _join is
    // tested in case a listener left the room during _emit.
    _token = _join ? _join->token() : _token;
}

void MediaRoomClient::_release()
{
    // Cut off before the join is closed, so that its ending cannot come back to _onEnded and start
    // another rejoin.
    _joinMessages.cancel();
    _joinEnded.cancel();
    QObject::disconnect(_joinPrimaryUp);
    // The published track belonged to this join. The captured _microphone stays, ready to be
    // published on the next one.
    _microphoneTrack.reset();
    if (auto join = std::exchange(_join, nullptr)) {
        _token = join->token();
        startDetached(closeJoin(join), QStringLiteral("groupcall.closeJoin"));
    }
}

void MediaRoomClient::_onPrimaryUp()
{
    // Ignored during a rejoin, where _rejoin reports the recovery itself once the microphone is
    // published as well.
    if (_state == MediaRoomConnectionState::connecting) {
        _state = MediaRoomConnectionState::connected;
        _emit(MediaRoomEventKind::roomConnected);
    }
}

void MediaRoomClient::_onEnded(const MediaRoomJoin::Ending &ending)
{
    // A final ending clears the roster before the event, so a listener that builds a snapshot from
    // it finds no participants left.
    if (!ending.canRejoin) {
        _release();
        _state = MediaRoomConnectionState::disconnected;
        _roster.clear();
        _emit(MediaRoomEventKind::roomDisconnected, ending.reason);
        return;
    }
    // A join that ends while a rejoin runs fails that attempt; the rejoin goes on by itself.
    if (_state != MediaRoomConnectionState::reconnecting) {
        startDetached(_rejoin(ending.reason), QStringLiteral("groupcall.rejoin"));
    }
}

QCoro::Task<> MediaRoomClient::_rejoin(QString reason)
{
    // Makes older waiting runs stale, and lets a later disconnect or connect do the same to this
    // one.
    const quint64 generation = ++_generation;
    _release();
    _state = MediaRoomConnectionState::reconnecting;
    _emit(MediaRoomEventKind::roomReconnecting);
    QPointer<MediaRoomClient> self(this);
    // All attempts share one window counted from this moment, rather than each getting a full one.
    const qint64 lostAt = Clock::instance().nowMs();
    const auto elapsed = [lostAt] { return std::chrono::milliseconds(Clock::instance().nowMs() - lostAt); };
    QString failure = reason;
    for (int attempt = 0;; ++attempt) {
        const auto pause = MediaRoomRejoinPlan::pauseBefore(attempt, elapsed());
        if (!pause) {
            break;
        }
        const bool paused = co_await _pause(*pause);
        if (!paused || !self || _generation != generation) {
            co_return;
        }
        const auto join = _makeJoin();
        // Held while still opening, so that a disconnect can close it.
        _join = join;
        std::exception_ptr error;
        try {
            // An attempt that starts 5 s after the loss gets the window less those 5 s; the
            // publishing below gets what then remains.
            const auto left = MediaRoomRejoinPlan::window - elapsed();
            const livekit::JoinResponse response = co_await withTimeLimit(
                openJoin(join, _mediaUrl, _token), left, QStringLiteral("Media server did not answer the join in time"));
            if (!self || _generation != generation) {
                // The destructor closes no join, so one that opened after the client was destroyed
                // has to be closed here.
                co_await closeJoin(join);
                co_return;
            }
            _adopt(join, response);
            // A microphone captured earlier is published again even when muted; without one there
            // is nothing to restore.
            if (_microphone) {
                auto turn = co_await _microphoneTurns.lock(microphoneTurn);
                // The turn outlives the client and comes a turn of the event loop after the last holder's:
                // the client may be gone by now, or a disconnect may have moved on.
                if (!self || _generation != generation) {
                    co_return;
                }
                co_await withTimeLimit(_publish(join), MediaRoomRejoinPlan::window - elapsed(),
                                       QStringLiteral("Publishing the microphone timed out"));
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (!self || _generation != generation) {
            co_return;
        }
        // _onEnded leaves an ending that allows a rejoin to this loop, so the join's condition is
        // checked here after all waits. A final ending has released the join, which the comparison
        // with _join catches.
        if (!error && _join == join && join->isPrimaryUp() && join->isUsable()) {
            _state = MediaRoomConnectionState::connected;
            _emit(MediaRoomEventKind::roomReconnected);
            co_return;
        }
        failure = error ? describeException(error) : QStringLiteral("Media connection failed");
        qCInfo(logGroupCall).noquote() << logLine(QStringLiteral("mediaRoom rejoinFailed"),
                                                  {{QStringLiteral("attempt"), attempt + 1},
                                                   {QStringLiteral("error"), failure}});
        // Drops this attempt's join but keeps its token for the next one.
        _release();
    }
    // The event carries the last attempt's failure, or the original reason if the plan allowed no
    // attempt at all.
    _state = MediaRoomConnectionState::disconnected;
    _roster.clear();
    _emit(MediaRoomEventKind::roomDisconnected, failure);
}

// Gives true when the delay has passed and false when disconnect or the destructor cuts it short.
// A delay of 0 returns at once without a timer.
QCoro::Task<bool> MediaRoomClient::_pause(std::chrono::milliseconds delay)
{
    if (delay.count() <= 0) {
        co_return true;
    }
    Completer<bool> waiter;
    _pauseWaiter = waiter;
    _pauseTimer = Clock::instance().schedule(delay, [waiter]() mutable { waiter.complete(true); });
    co_return co_await waiter;
}

QCoro::Task<> MediaRoomClient::setMicrophoneEnabled(bool enabled)
{
    QPointer<MediaRoomClient> self(this);
    auto turn = co_await _microphoneTurns.lock(microphoneTurn);
    // Checked after the turn is granted, because the room may have been left, or the client
    // destroyed, while waiting for it.
    if (!self || !_join || _state == MediaRoomConnectionState::disconnected) {
        throw StateError(QStringLiteral("The room client is in no room"));
    }
    // Stored before any publishing, since _publish takes the initial mute state from it.
    _microphoneEnabled = enabled;
    if (_microphoneTrack) {
        _microphone->audioTracks().first()->setEnabled(enabled);
        _microphoneTrack->set_muted(!enabled);
        // The local track is switched first and the join told afterwards; the roster then yields
        // the events that show the change.
        _join->mute(QString::fromStdString(_microphoneTrack->sid()), !enabled);
        _emit(_roster.setLocalTrack(*_microphoneTrack));
    } else if (!enabled) {
        if (_microphone) {
            // Nothing is published yet, so there is nobody to tell; a microphone already captured
            // is only silenced.
            _microphone->audioTracks().first()->setEnabled(false);
        }
    } else {
        co_await withTimeLimit(_publish(_join), publishLimit, QStringLiteral("Publishing the microphone timed out"));
    }
}

QCoro::Task<> MediaRoomClient::_publish(std::shared_ptr<MediaRoomJoin> join)
{
    QPointer<MediaRoomClient> self(this);
    if (!_microphone) {
        MediaConstraints constraints;
        constraints.audio = MediaConstraints::Audio{};
        // A copy of its own keeps the factory alive if the client is destroyed during the capture.
        const std::shared_ptr<MediaSourceFactory> sources = _mediaSources;
        const std::shared_ptr<LocalMediaStream> captured = co_await sources->capture(constraints);
        // The new capture is not needed if the client is gone or another microphone was set
        // meanwhile. It is disposed so that the device is not held twice.
        if (!self || _microphone) {
            co_await captured->dispose();
            if (!self) {
                co_return;
            }
        } else {
            _microphone = captured;
        }
    }
    const std::shared_ptr<LocalMediaStream> microphone = _microphone;
    // Set before publishing, so that a muted microphone sends no sound in between.
    microphone->audioTracks().first()->setEnabled(_microphoneEnabled);
    const livekit::TrackInfo track = co_await join->publish(microphone, !_microphoneEnabled);
    // The join was replaced or left during the wait, so this track must not be recorded as the
    // current one.
    if (!self || _join != join) {
        co_return;
    }
    _microphoneTrack = track;
    _emit(_roster.setLocalTrack(track));
}

QCoro::Task<> MediaRoomClient::disconnect()
{
    // Also true while connecting or reconnecting. A second disconnect finds it false and emits no
    // further event.
    const bool wasInRoom = _state != MediaRoomConnectionState::disconnected;
    ++_generation;
    if (_pauseWaiter) {
        // Wakes a rejoin that is pausing; it gets false and ends instead of opening another join.
        std::exchange(_pauseWaiter, std::nullopt)->complete(false);
    }
    _pauseTimer.reset();
    _joinMessages.cancel();
    _joinEnded.cancel();
    QObject::disconnect(_joinPrimaryUp);
    _microphoneTrack.reset();
    // Everything up to the join's closing happens without a wait, so the client is already out of
    // the room when this call first suspends. The captured microphone is kept until dispose.
    const auto join = std::exchange(_join, nullptr);
    _state = MediaRoomConnectionState::disconnected;
    _roster.clear();
    if (wasInRoom) {
        _emit(MediaRoomEventKind::roomDisconnected, QStringLiteral("CLIENT_INITIATED"));
    }
    if (join) {
        // Sent while the join is still open, before close ends it.
        join->leave();
        co_await join->close();
    }
}

QCoro::Task<> MediaRoomClient::dispose()
{
    QPointer<MediaRoomClient> self(this);
    // Runs before the feed closes, so that listeners still receive roomDisconnected.
    co_await disconnect();
    if (!self) {
        co_return;
    }
    _disposed = true;
    _events.close();
    // Declared outside the condition: GCC 12 destroys a condition's variable twice across a co_await.
    const auto microphone = std::exchange(_microphone, nullptr);
    if (microphone) {
        co_await microphone->dispose();
    }
}

void MediaRoomClient::_emit(const QList<MediaRoomEvent> &events)
{
    // One roster change can yield several events; they go out in the order the roster gave them.
    for (const MediaRoomEvent &event : events) {
        _events.publish(event);
    }
}

void MediaRoomClient::_emit(MediaRoomEventKind kind, const QString &reason)
{
    _events.publish({kind, QString(), reason});
}
