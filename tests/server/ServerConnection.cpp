/*
 * Turns the bytes of a TLS socket into frames and passes them to the handler in order of arrival,
 * while everything outgoing passes through sendRaw, where it can be held back. Frames are recorded
 * before they are handled, and those that arrive during a stall queue until setStalled replays
 * them. A disconnect, a socket error and drop all end in _finish, which emits closed once.
 */
#include "server/ServerConnection.h"

#include "protocol/FrameType.h"
#include "protocol/TalvoProtocolException.h"
#include "protocol/TlvCodec.h"
#include "server/ServerFrames.h"

#include <algorithm>
#include <utility>

namespace devserver {

ServerConnection::ServerConnection(QSslSocket *socket, FrameHandler onFrame, QObject *parent)
    : QObject(parent), _socket(socket), _onFrame(std::move(onFrame))
{
    socket->setParent(this);
    connect(socket, &QIODevice::readyRead, this, &ServerConnection::_read);
    connect(socket, &QAbstractSocket::disconnected, this, &ServerConnection::_finish);
    // A close by the peer is left to the disconnected signal; other errors end the connection
    // here.
    connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError) {
            drop();
        }
    });
    // Bytes that arrived before readyRead was connected may not be announced again. The read is
    // queued so that it runs after construction, when the creator has had a chance to connect to
    // the signals.
    if (socket->bytesAvailable() > 0) {
        QMetaObject::invokeMethod(this, &ServerConnection::_read, Qt::QueuedConnection);
    }
}

ServerConnection::~ServerConnection()
{
    if (_socket) {
        // Disconnected first, so that the signals abort causes do not call into an object being
        // destroyed.
        _socket->disconnect(this);
        _socket->abort();
    }
}

bool ServerConnection::isOpen() const
{
    return !_finished && _socket && _socket->state() == QAbstractSocket::ConnectedState;
}

void ServerConnection::sendFrame(quint8 type, const QByteArray &payload)
{
    sendRaw(ProtocolFrame::encode(type, payload));
}

void ServerConnection::sendFields(quint8 type, const QList<TlvField> &fields)
{
    sendFrame(type, tlvEncode(fields));
}

void ServerConnection::sendRaw(const QByteArray &bytes)
{
    if (_writesHeld) {
        _heldWrites += bytes;
    } else if (isOpen()) {
        _socket->write(bytes);
    }
}

void ServerConnection::setWritesHeld(bool held)
{
    // The flag must be cleared before sendRaw, which would otherwise put the bytes back into the
    // buffer.
    _writesHeld = held;
    if (!held && !_heldWrites.isEmpty()) {
        sendRaw(std::exchange(_heldWrites, {}));
    }
}

void ServerConnection::sendError(quint8 errorType, std::optional<int> code, std::optional<QString> message)
{
    sendFrame(errorType, ServerFrames::error(errorType, code, std::move(message)));
}

void ServerConnection::sendGoodbye(std::optional<int> reason, std::optional<QString> text)
{
    sendFrame(FrameType::goodbye, ServerFrames::goodbye(reason, std::move(text)));
    close();
}

void ServerConnection::ping(const QByteArray &payload)
{
    sendFrame(FrameType::ping, payload);
}

QByteArray ServerConnection::sendMarkerPing()
{
    // The counter makes each payload differ within a connection: marker-1, then marker-2.
    const QByteArray payload = "marker-" + QByteArray::number(++_markers);
    ping(payload);
    return payload;
}

bool ServerConnection::hasPong(const QByteArray &payload) const
{
    return std::any_of(_received.begin(), _received.end(), [&](const ProtocolFrame &f) {
        return f.type == FrameType::pong && f.payload == payload;
    });
}

void ServerConnection::drop()
{
    if (_socket) {
        _socket->abort();
    }
    // Covers the case where the socket is already gone. If abort has already led to _finish, this
    // call does nothing.
    _finish();
}

void ServerConnection::close()
{
    if (_socket) {
        _socket->disconnectFromHost();
    }
}

int ServerConnection::frameCount(quint8 type) const
{
    return int(std::count_if(_received.begin(), _received.end(), [type](const ProtocolFrame &f) { return f.type == type; }));
}

void ServerConnection::_read()
{
    // A queued read can run after the connection has ended.
    if (!_socket || _finished) {
        return;
    }
    _reader.append(_socket->readAll());
    // One read may bring several frames or only part of one, so this loops until the reader has no
    // complete frame left. The handler may end the connection, hence the test on each round.
    while (!_finished) {
        std::optional<ProtocolFrame> frame;
        try {
            frame = _reader.next();
        } catch (const TalvoProtocolException &) {
            drop(); // a client that breaks the framing is cut off
            return;
        }
        if (!frame) {
            return;
        }
        _received.append(*frame);
        Q_EMIT frameReceived(frame->type);
        if (_stalled) {
            _unanswered.append(*frame);
        } else if (_onFrame) {
            _onFrame(*this, *frame);
        }
    }
}

void ServerConnection::setStalled(bool stalled)
{
    _stalled = stalled;
    // The handler can stall or end the connection again, so the conditions are tested before each
    // frame; what remains stays queued.
    while (!_stalled && !_finished && !_unanswered.isEmpty()) {
        const ProtocolFrame frame = _unanswered.takeFirst();
        if (_onFrame) {
            _onFrame(*this, frame);
        }
    }
}

void ServerConnection::_changeIdentity(std::optional<ServerIdentity> identity)
{
    // Signing in again with the same identity emits nothing.
    if (identity == _identity) {
        return;
    }
    // The new identity is in place before the signal, so a slot that calls identity() sees the new
    // one and gets the old one as the argument.
    const std::optional<ServerIdentity> previous = std::exchange(_identity, std::move(identity));
    Q_EMIT identityChanged(previous);
}

void ServerConnection::_finish()
{
    if (_finished) {
        return;
    }
    // Set before emitting, so a slot that calls drop does not cause a second closed.
    _finished = true;
    Q_EMIT closed();
}

} // namespace devserver
