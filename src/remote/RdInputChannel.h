#pragma once

#include "platform/DeleteLater.h"
#include "remote/RdFramedTextChannel.h"

#include <QJsonObject>
#include <QObject>

#include <memory>

class RdPeerLink;
class RdSessionHolder;
class RtcDataChannel;
class RtcPeerConnection;

// The session's "rd-input" channel: the viewer's pointer, wheel and key messages, one JSON text
// each, sent as they come (dropped while the channel is not open; nothing is queued). On the host
// every received text goes unchanged on the session's input feed; a viewer reads nothing from it.
// Event loop thread only.
class RdInputChannel : public QObject
{
    Q_OBJECT
public:
    RdInputChannel(RdSessionHolder &session, const RdPeerLink &link, QObject *parent = nullptr);

    // Only a channel of the current connection is taken.
    void bind(RtcPeerConnection *connection, const std::shared_ptr<RtcDataChannel> &channel);
    // The connection went.
    void release() { _channel.reset(); }
    void send(const QJsonObject &message);

private:
    RdSessionHolder &_session;
    const RdPeerLink &_link;
    DeleteLaterPtr<RdFramedTextChannel> _channel;
};
