#pragma once

#include "protocol/ProtocolFrame.h"
#include "protocol/TalvoServerConfig.h"
#include "protocol/TlvField.h"
#include "server/FrameRouter.h"
#include "server/MediaEndpoint.h"
#include "server/PresenceNotifier.h"
#include "server/ServerConnection.h"
#include "server/ServerStore.h"
#include "server/mediaroom/MediaRoomServer.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QSslServer>

#include <optional>

namespace devserver {

// The development messaging server: the real protocol over TLS on loopback, with the test CA's
// certificate. Tests start it in-process on a free port and script it; the standalone
// talvo-devserver runs the same server for the program.
class DevServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int handshakeTimeoutMs = 60000;

    explicit DevServer(QObject *parent = nullptr);
    ~DevServer() override;

    // Port 0 picks a free port. The media endpoint listens on the next port, as a real deployment's
    // does, and the group voice media server on the port after it; rooms announce its address.
    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    QString errorString() const { return _server.errorString(); }
    // Goes down as a killed server does: takes no more connections and drops every open one without
    // a word. What it knows stays, so comeBack() is the same server started again on its state.
    // The media endpoint and the group voice media server stay up: they are services of their own.
    void goDown();
    // Takes connections again where it listened before goDown(): whether it could.
    bool comeBack();
    quint16 port() const { return _server.serverPort(); }
    // Where clients connect: the loopback address and the port.
    TalvoServerConfig endpoint() const;

    ServerStore &store() { return _store; }
    // The HTTPS media endpoint on port() + 1; it accepts the access tokens of signed-in devices.
    MediaEndpoint &media() { return *_media; }
    // The group voice media server; it admits the live rooms' tokens that the server hands out.
    MediaRoomServer &mediaRooms() { return *_mediaRooms; }
    void setRegistrationMode(ServerRegistrationMode mode) { _store.setRegistrationMode(mode); }
    void setMediaBaseUrl(std::optional<QString> url) { _store.setMediaBaseUrl(std::move(url)); }
    // The ICE servers every call event carries; none by default.
    void setIceServers(QList<CallIceServer> servers) { _store.callSettings().iceServers = std::move(servers); }

    // The application protocols the server accepts; a client that negotiates none of them is refused.
    void setAcceptedProtocols(const QList<QByteArray> &protocols);
    // New connections start stalled: they read but answer nothing, not even the greeting, until
    // the server takes connections again; then those it stalled answer what they read.
    void setStallNewConnections(bool stall);

    // Scripts replace the server's own answer to one request type until cleared.
    void script(quint8 requestType, FrameRouter::Script script) { _router.setScript(requestType, std::move(script)); }
    void scriptReply(quint8 requestType, quint8 replyType, const QList<TlvField> &fields);
    void scriptError(quint8 requestType, quint8 errorType, std::optional<int> code, std::optional<QString> message);
    void scriptSilence(quint8 requestType);
    void clearScripts() { _router.clearScripts(); }
    // Serves a frame as the server would without scripts (a script that answers and then drops).
    void serveUnscripted(ServerConnection &connection, const ProtocolFrame &frame);
    // Serves one frame as the server would without scripts, which stay for the frames after it.
    void serveOnce(ServerConnection &connection, const ProtocolFrame &frame) { _router.serve(connection, frame); }

    // Open connections, oldest first.
    QList<ServerConnection *> connections() const;
    // The open connections signed in to the account, except `except`.
    QList<ServerConnection *> connectionsOf(qint64 uin, const ServerConnection *except = nullptr) const;
    ServerConnection *lastConnection() const;
    int acceptedCount() const { return _accepted; }
    int refusedCount() const { return _refused; }
    // Frames of this type received over all connections, closed ones included.
    int frameCount(quint8 type) const;

    void pushToAll(quint8 type, const QByteArray &payload);

Q_SIGNALS:
    void connectionOpened(ServerConnection *connection);

private:
    void _accept();

    QSslServer _server;
    QSslConfiguration _tls;
    ServerStore _store;
    PresenceNotifier _presence{_store};
    std::unique_ptr<MediaEndpoint> _media;
    std::unique_ptr<MediaRoomServer> _mediaRooms;
    FrameRouter _router;
    QHash<quint8, int> _closedFrameCounts;
    QHostAddress _address;
    quint16 _port = 0;
    bool _stallNew = false;
    int _accepted = 0;
    int _refused = 0;
};

} // namespace devserver
