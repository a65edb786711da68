#pragma once

#include <QObject>

#include <memory>

class RdPeerLink;
class RdSessionHolder;
class RtcDataChannel;
class RtcPeerConnection;

// The session's "rd-file" channel. The session's fileChannelState follows it: ready while it is
// open, connecting otherwise. (The file protocol on it is not carried yet.) Event loop thread only.
class RdFileChannel : public QObject
{
    Q_OBJECT
public:
    RdFileChannel(RdSessionHolder &session, const RdPeerLink &link, QObject *parent = nullptr);

    // Only a channel of the current connection is taken.
    void bind(RtcPeerConnection *connection, const std::shared_ptr<RtcDataChannel> &channel);
    // The connection went: the session's file channel is connecting again.
    void release();
    const std::shared_ptr<RtcDataChannel> &channel() const { return _channel; }

private:
    void _updateState();

    RdSessionHolder &_session;
    const RdPeerLink &_link;
    std::shared_ptr<RtcDataChannel> _channel;
};
