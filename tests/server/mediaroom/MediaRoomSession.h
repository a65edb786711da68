#pragma once

#include "server/mediaroom/MediaRoomPeers.h"
#include "server/mediaroom/MediaRoomToken.h"

#include "livekit_models.pb.h"
#include "livekit_rtc.pb.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QWebSocket;

namespace devserver {

class MediaRoom;

// One participant of the media room server: its signalling socket, what the room knows of it
// (its participant record with the tracks it published), its audio (MediaRoomPeers) and its answers
// to what it asks. Its microphone goes to everybody else in the room from its first packet on, and
// its level decides whether it speaks. The session ends when its socket closes, when it leaves, or
// when the server removes it.
class MediaRoomSession : public QObject
{
    Q_OBJECT
public:
    // How often the client is asked to ping and how long a missing answer may take, in seconds.
    static constexpr int pingIntervalSeconds = 5;
    static constexpr int pingTimeoutSeconds = 15;
    // The protocol version whose messages this server speaks.
    static constexpr int protocolVersion = 13;

    // Takes over the socket; joins the room at once.
    MediaRoomSession(QWebSocket *socket, const MediaRoomGrant &grant, const QString &sid, MediaRoom &room,
                     QObject *parent);
    ~MediaRoomSession() override;

    const livekit::ParticipantInfo &info() const { return _info; }
    QString sid() const { return QString::fromStdString(_info.sid()); }
    MediaRoom &room() const { return _room; }
    MediaRoomPeers &peers() { return *_peers; }
    // Whether it speaks now, as the room last heard.
    const std::optional<livekit::SpeakerInfo> &speaking() const { return _speaking; }

    void send(const livekit::SignalResponse &response);
    // Tells the client to leave with the reason, then ends the session.
    void removeWithReason(livekit::DisconnectReason reason);
    // Drops the socket without a word, as a crashed server would.
    void abort();

Q_SIGNALS:
    // The session is over (its socket closed or it left); the server forgets it.
    void ended(MediaRoomSession *session);

private:
    void _sendJoin();
    void _onMessage(const QByteArray &message);
    void _handle(const livekit::SignalRequest &request);
    void _addTrack(const livekit::AddTrackRequest &request);
    void _mute(const livekit::MuteTrackRequest &request);
    void _pong(const livekit::Ping &ping);
    void _forwardToOthers();
    void _speakingChanged(bool speaking, float level);
    void _activate();
    // Counts up the version and tells the room.
    void _changed();
    void _end();

    QPointer<QWebSocket> _socket;
    MediaRoom &_room;
    MediaRoomPeers *_peers = nullptr;
    std::optional<livekit::SpeakerInfo> _speaking;
    livekit::ParticipantInfo _info;
    int _nextTrack = 1;
    bool _ended = false;
};

} // namespace devserver
