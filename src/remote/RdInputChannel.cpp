/*
 * Wraps the connection's data channel for framed JSON text and, on the host alone, passes what
 * arrives to the session.
 */
#include "remote/RdInputChannel.h"

#include "remote/RdPeerLink.h"
#include "remote/RdSessionHolder.h"

#include <QJsonDocument>

RdInputChannel::RdInputChannel(RdSessionHolder &session, const RdPeerLink &link, QObject *parent)
    : QObject(parent), _session(session), _link(link)
{}

void RdInputChannel::bind(RtcPeerConnection *connection, const std::shared_ptr<RtcDataChannel> &channel)
{
    // A late call from a replaced connection must not displace the live channel.
    if (!_link.isCurrent(connection)) {
        return;
    }
    _channel.reset(new RdFramedTextChannel(channel));
    // The role is read once, here, so it must be set before binding.
    if (_session.hasRole(RdRole::host)) {
        connect(_channel.get(), &RdFramedTextChannel::messageReceived, this,
                [this](const QString &text) { _session.publishInput(text); });
    }
}

void RdInputChannel::send(const QJsonObject &message)
{
    if (_channel && _channel->isOpen()) {
        _channel->send(QJsonDocument(message).toJson(QJsonDocument::Compact));
    }
}
