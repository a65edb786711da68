#pragma once

#include "calls/group/MediaRoomEvent.h"
#include "calls/group/MediaRoomJoin.h"
#include "calls/group/MediaRoomParticipant.h"
#include "calls/group/MediaRoomRoster.h"
#include "platform/Completer.h"
#include "platform/EventFeed.h"
#include "platform/KeyedAsyncMutex.h"
#include "platform/TimerHandle.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class AudioOutput;
class LocalMediaStream;
class MediaRoomListener;
class MediaSourceFactory;

// What a room client captures with, plays to and trusts; by default the devices, the system output
// and the platform's certificate authorities.
struct MediaRoomClientOptions
{
    std::shared_ptr<MediaSourceFactory> mediaSources;
    std::shared_ptr<AudioOutput> audioOutput;
    std::optional<QSslConfiguration> tls;
};

// The client of one group voice room on the media server, over the server's own signalling protocol
// (one MediaRoomJoin at a time): the room's participants and speakers, the local microphone, and the
// room's connection. It is connected once the join is answered and the primary connection is up. A
// lost socket or a failed connection makes it reconnecting, and it tries up to five fresh joins with
// the same address and the newest token within about 15 s (MediaRoomRejoinPlan): reconnected, or
// disconnected with the reason. The server's leave request that says disconnect disconnects it with
// the request's reason ("PARTICIPANT_REMOVED", say).
//
// Event loop thread only; timers run on the process clock. Coroutines of a client that is destroyed
// meanwhile end without touching it; whoever drops a client while its calls run keeps it alive by a
// shared pointer until they end.
class MediaRoomClient : public QObject
{
    Q_OBJECT
public:
    // How long publishing the microphone may take.
    static constexpr std::chrono::milliseconds publishLimit{15000};

    explicit MediaRoomClient(MediaRoomClientOptions options = {}, QObject *parent = nullptr);
    ~MediaRoomClient() override;

    std::unique_ptr<MediaRoomListener> createListener() const;

    // Joins the room of the token at the media address. Throws MediaRoomException (the server's
    // refusal, a lost connection) and StateError when not disconnected.
    QCoro::Task<> connect(QString mediaUrl, QString token);
    // Publishes the microphone the first time (capturing it), then mutes or unmutes it: a muted
    // microphone sends silence and the server hears that it is muted. Throws StateError without a
    // room, RtcException when the microphone cannot be captured, MediaRoomException or
    // TimeoutException when publishing fails.
    QCoro::Task<> setMicrophoneEnabled(bool enabled);
    // Tells the server, drops the socket and closes the connections (each close bounded).
    QCoro::Task<> disconnect();
    // Disconnects and lets the microphone go; no events follow.
    QCoro::Task<> dispose();

    MediaRoomConnectionState connectionState() const { return _state; }
    std::optional<MediaRoomParticipant> localParticipant() const { return _roster.local(); }
    QList<MediaRoomParticipant> remoteParticipants() const { return _roster.remotes(); }
    EventStream<MediaRoomEvent> events() const { return _events.stream(); }

private:
    std::shared_ptr<MediaRoomJoin> _makeJoin() const;
    void _adopt(std::shared_ptr<MediaRoomJoin> join, const livekit::JoinResponse &response);
    void _onRoomMessage(const livekit::SignalResponse &message);
    void _release();
    void _onPrimaryUp();
    void _onEnded(const MediaRoomJoin::Ending &ending);
    QCoro::Task<> _rejoin(QString reason);
    QCoro::Task<bool> _pause(std::chrono::milliseconds delay);
    QCoro::Task<> _publish(std::shared_ptr<MediaRoomJoin> join);
    void _emit(const QList<MediaRoomEvent> &events);
    void _emit(MediaRoomEventKind kind, const QString &reason = QString());

    std::shared_ptr<MediaSourceFactory> _mediaSources;
    std::shared_ptr<AudioOutput> _audioOutput;
    QSslConfiguration _tls;
    EventFeed<MediaRoomEvent> _events;
    MediaRoomRoster _roster;
    MediaRoomConnectionState _state = MediaRoomConnectionState::disconnected;
    QString _mediaUrl;
    QString _token;
    std::shared_ptr<MediaRoomJoin> _join;
    Subscription _joinMessages;
    Subscription _joinEnded;
    QMetaObject::Connection _joinPrimaryUp;
    // Each join, rejoin and disconnect starts a new generation; older runs stop when they see it.
    quint64 _generation = 0;
    std::optional<Completer<bool>> _pauseWaiter;
    std::unique_ptr<TimerHandle> _pauseTimer;
    KeyedAsyncMutex _microphoneTurns;
    std::shared_ptr<LocalMediaStream> _microphone;
    bool _microphoneEnabled = false;
    // The microphone's track in the current join, once published.
    std::optional<livekit::TrackInfo> _microphoneTrack;
    bool _disposed = false;
};
