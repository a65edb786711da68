#include "remote/RdFileChannel.h"

#include "calls/rtc/RtcDataChannel.h"
#include "remote/RdPeerLink.h"
#include "remote/RdSessionHolder.h"

RdFileChannel::RdFileChannel(RdSessionHolder &session, const RdPeerLink &link, QObject *parent)
    : QObject(parent), _session(session), _link(link)
{}

void RdFileChannel::bind(RtcPeerConnection *connection, const std::shared_ptr<RtcDataChannel> &channel)
{
    if (!_link.isCurrent(connection)) {
        return;
    }
    if (_channel) {
        disconnect(_channel.get(), nullptr, this, nullptr);
    }
    _channel = channel;
    for (const auto signal : {&RtcDataChannel::opened, &RtcDataChannel::closed}) {
        connect(channel.get(), signal, this, [this, connection, channel] {
            if (_link.isCurrent(connection) && _channel == channel) {
                _updateState();
            }
        });
    }
    _updateState();
}

void RdFileChannel::release()
{
    if (_channel) {
        disconnect(_channel.get(), nullptr, this, nullptr);
        _channel.reset();
    }
    _updateState();
}

void RdFileChannel::_updateState()
{
    if (!_session.isLive()) {
        return;
    }
    const RdFileChannelState state = _channel && _channel->state() == RtcDataChannel::State::open
        ? RdFileChannelState::ready
        : RdFileChannelState::connecting;
    if (_session.current()->fileChannelState != state) {
        _session.update({.fileChannelState = state});
    }
}
