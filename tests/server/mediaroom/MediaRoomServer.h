#pragma once

#include "server/mediaroom/MediaRoomToken.h"

#include "livekit_models.pb.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class QSslServer;
class QSslSocket;
class QWebSocket;
class QWebSocketServer;

namespace devserver {

class MediaRoom;
class MediaRoomSession;

// The development server's group voice media server: the media server's signalling protocol (one
// binary protocol message per WebSocket frame at "/rtc") over TLS with the development certificate,
// and each participant's audio through two peer connections of its own. A join is admitted by an
// access token that the shared key signed; a bad one is refused with HTTP 401 before the upgrade, as
// the media server does. Tests steer it through a few switches: stall new connections, drop every
// connection, stop, remove a participant.
class MediaRoomServer : public QObject
{
    Q_OBJECT
public:
    explicit MediaRoomServer(MediaRoomKey key, QObject *parent = nullptr);
    ~MediaRoomServer() override;

    // Listens with the development certificate; port 0 picks a free one. Returns the port, 0 on failure.
    quint16 listen(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    quint16 port() const { return _port; }
    // Where clients connect: "wss://" with the address and port.
    QString url() const;
    const MediaRoomKey &key() const { return _key; }
    // Which rooms may be joined: by default any; the development server admits its live group voice rooms.
    void setRoomCheck(std::function<bool(const QString &room)> check) { _roomCheck = std::move(check); }

    // Test switches.
    // New connections are upgraded and then never answered.
    void setStalled(bool stalled) { _stalled = stalled; }
    // Aborts every open connection without a word.
    void dropConnections();
    // Stops listening and drops every connection.
    void stop();
    // Tells the participants with this identity to leave, with the reason.
    void removeParticipant(const QString &identity, livekit::DisconnectReason reason);

    // The identities in a room, in the order they joined.
    QStringList participants(const QString &room) const;
    // Upgrade requests refused for their token or room.
    int refusedCount() const { return _refused; }

Q_SIGNALS:
    // A participant joined or left a room.
    void participantsChanged();

private:
    void _acceptTls();
    void _checkUpgrade(QSslSocket *socket);
    void _acceptWebSocket();
    void _forget(MediaRoomSession *session);
    MediaRoom &_roomNamed(const QString &name);

    MediaRoomKey _key;
    std::function<bool(const QString &)> _roomCheck;
    std::unique_ptr<QSslServer> _tls;
    std::unique_ptr<QWebSocketServer> _webSockets;
    QHostAddress _address;
    quint16 _port = 0;
    std::map<QString, std::unique_ptr<MediaRoom>> _rooms;
    QList<MediaRoomSession *> _sessions;
    QList<QWebSocket *> _stalledSockets;
    bool _stalled = false;
    int _refused = 0;
    int _nextSid = 1;
};

} // namespace devserver
