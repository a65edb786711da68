#pragma once

#include "protocol/FrameReader.h"
#include "protocol/ProtocolFrame.h"
#include "protocol/TlvField.h"
#include "server/ServerIdentity.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslSocket>
#include <QString>

#include <functional>
#include <optional>

namespace devserver {

// One client connection of the development server: reads the client's frames and hands each to
// the server's router; tests also drive it directly (pushes, raw bytes, drops, stalls).
class ServerConnection : public QObject
{
    Q_OBJECT
public:
    using FrameHandler = std::function<void(ServerConnection &, const ProtocolFrame &)>;

    // Takes ownership of an encrypted socket.
    ServerConnection(QSslSocket *socket, FrameHandler onFrame, QObject *parent = nullptr);
    ~ServerConnection() override;

    bool isOpen() const;

    void sendFrame(quint8 type, const QByteArray &payload);
    void sendFields(quint8 type, const QList<TlvField> &fields);
    // Bytes exactly as given, framed or not.
    void sendRaw(const QByteArray &bytes);
    void sendError(quint8 errorType, std::optional<int> code, std::optional<QString> message);
    // Says goodbye and closes the connection.
    void sendGoodbye(std::optional<int> reason, std::optional<QString> text = std::nullopt);
    void ping(const QByteArray &payload);
    // Pings with a fresh payload and returns it: once the matching pong is back (hasPong), the
    // client has handled everything sent before the ping.
    QByteArray sendMarkerPing();
    bool hasPong(const QByteArray &payload) const;

    // Ends the connection at once, without anything more on the wire.
    void drop();
    // Flushes what was written, then closes.
    void close();

    // A stalled connection records what arrives but answers nothing; once no longer stalled, it
    // answers what arrived meanwhile, in order.
    void setStalled(bool stalled);
    bool isStalled() const { return _stalled; }
    // Held writes wait on the server's side, as if the client had not read them yet; releasing
    // sends them in order.
    void setWritesHeld(bool held);

    // Whether the client has greeted; the greeting handler sets it.
    bool isGreeted() const { return _greeted; }
    void setGreeted() { _greeted = true; }

    // Who is signed in here: set by a successful sign-in, cleared when the account or device goes.
    // Every request family reads it to know who is asking.
    const std::optional<ServerIdentity> &identity() const { return _identity; }
    void setIdentity(ServerIdentity identity) { _changeIdentity(std::move(identity)); }
    void clearIdentity() { _changeIdentity(std::nullopt); }

    int frameCount() const { return int(_received.size()); }
    int frameCount(quint8 type) const;
    const QList<ProtocolFrame> &receivedFrames() const { return _received; }

Q_SIGNALS:
    void frameReceived(quint8 type);
    // Someone else is signed in here now, or nobody; `previous` is who was.
    void identityChanged(const std::optional<devserver::ServerIdentity> &previous);
    void closed();

private:
    void _read();
    void _finish();
    void _changeIdentity(std::optional<ServerIdentity> identity);

    QPointer<QSslSocket> _socket;
    FrameHandler _onFrame;
    FrameReader _reader;
    QList<ProtocolFrame> _received;
    std::optional<ServerIdentity> _identity;
    bool _stalled = false;
    QList<ProtocolFrame> _unanswered;
    bool _writesHeld = false;
    QByteArray _heldWrites;
    bool _greeted = false;
    bool _finished = false;
    int _markers = 0;
};

} // namespace devserver
