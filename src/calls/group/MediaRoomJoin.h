#pragma once

#include "calls/group/MediaRoomWire.h"
#include "platform/EventFeed.h"
#include "platform/KeyedAsyncMutex.h"
#include "platform/Wakeup.h"

#include "livekit_rtc.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

class AudioOutput;
class LocalMediaStream;
class MediaRoomSignalling;
class RtcPeerConnection;

// One join of the group voice media server: its signalling connection and the two peer connections
// that the server keeps for a participant. On the subscriber connection the server offers everybody
// else's audio and this client answers; later offers add sections to the same connection as others
// publish (a real server keeps that connection), and what arrives plays to the audio output. On the
// publisher connection this client offers its microphone and the server answers. A join that ends
// (its socket lost, a connection failed, the server asked it to leave) is not mended: the room client
// makes a fresh one.
//
// Event loop thread only. The waits fail with MediaRoomException once the join has ended or closed.
class MediaRoomJoin : public QObject
{
    Q_OBJECT
public:
    // How long the publisher connection may hear nothing from the server before it counts as failed;
    // the server's receiver reports come every few seconds. The subscriber connection hears nothing
    // while nobody else publishes, so only its own failure counts.
    static constexpr std::chrono::milliseconds publisherSilence{15000};

    // Why a join ended, and whether a fresh join may follow (not after the server's leave request
    // that says disconnect).
    struct Ending
    {
        QString reason;
        bool canRejoin = true;
    };

    MediaRoomJoin(QSslConfiguration tls, std::shared_ptr<AudioOutput> audioOutput, QObject *parent = nullptr);
    ~MediaRoomJoin() override;

    // Opens the signalling and waits for the join response, and, when the subscriber connection is
    // the primary one, until that is up.
    QCoro::Task<livekit::JoinResponse> open(QString mediaUrl, QString token);
    // Publishes the microphone: the track request and the server's track, then the publisher
    // connection's offer and answer, until it is up. Returns the server's track.
    QCoro::Task<livekit::TrackInfo> publish(std::shared_ptr<LocalMediaStream> microphone, bool muted);
    void mute(const QString &trackSid, bool muted);
    // Tells the server that this participant leaves.
    void leave();
    // Drops the socket at once and closes both connections, each with the bounded close.
    QCoro::Task<> close();

    // The join response came and the primary connection (the subscriber one when the server says
    // so, else the publisher one) is up.
    bool isPrimaryUp() const;
    // Neither ended nor closed.
    bool isUsable() const { return !_ending && !_closed; }
    // The newest token: what the join was opened with, or what the server refreshed it to.
    QString token() const;
    // Participant updates and speaker changes. Those that come before the room client takes this
    // join over wait in a backlog (the server sends them right after the join response).
    EventStream<livekit::SignalResponse> roomMessages() const { return _roomMessages.stream(); }
    // The waiting ones, once; later ones go straight to roomMessages.
    QList<livekit::SignalResponse> takeRoomBacklog();
    // Once, when the join ends by itself.
    EventStream<Ending> ended() const { return _ended.stream(); }

Q_SIGNALS:
    void primaryUp();

private:
    void _onResponse(const livekit::SignalResponse &response);
    void _onJoined(const livekit::JoinResponse &join);
    void _watch(RtcPeerConnection *connection);
    void _end(const Ending &ending);
    void _send(const livekit::SignalRequest &request);
    void _sendCandidate(const RtcIceCandidate &candidate, livekit::SignalTarget target);
    QCoro::Task<> _answerSubscriber(RtcSessionDescription offer);
    QCoro::Task<> _addCandidate(livekit::SignalTarget target, RtcIceCandidate candidate);
    // Waits until `done` holds; throws once the join has ended or closed (or is gone).
    QCoro::Task<> _waitUntil(std::function<bool()> done);
    static void _requireUsable(const QPointer<MediaRoomJoin> &self);
    RtcPeerConnection *_connection(livekit::SignalTarget target) const;

    std::shared_ptr<AudioOutput> _audioOutput;
    MediaRoomSignalling *_signalling;
    std::unique_ptr<RtcPeerConnection> _subscriber;
    std::unique_ptr<RtcPeerConnection> _publisher;
    MediaRoomCandidateGate _subscriberCandidates;
    MediaRoomCandidateGate _publisherCandidates;
    KeyedAsyncMutex _exchanges;
    Wakeup _wakeup;
    std::optional<livekit::JoinResponse> _join;
    std::map<QString, livekit::TrackInfo> _published;
    std::optional<RtcSessionDescription> _publisherAnswer;
    EventFeed<livekit::SignalResponse> _roomMessages;
    std::optional<QList<livekit::SignalResponse>> _roomBacklog{QList<livekit::SignalResponse>()};
    EventFeed<Ending> _ended;
    std::optional<Ending> _ending;
    Subscription _responseSubscription;
    Subscription _lostSubscription;
    bool _primaryUp = false;
    bool _closed = false;
};
