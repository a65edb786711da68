#pragma once

#include "remote/RdMessageFraming.h"

#include <QObject>
#include <QString>

#include <memory>

class RtcDataChannel;

// Text messages of any size over one data channel (RdMessageFraming): a large message's parts are
// sent one after the other in one go, so that no other message of the channel comes between them,
// and received parts are joined. A send the channel refuses is logged with the channel's label.
// Event loop thread only.
class RdFramedTextChannel : public QObject
{
    Q_OBJECT
public:
    explicit RdFramedTextChannel(std::shared_ptr<RtcDataChannel> channel, QObject *parent = nullptr);

    const std::shared_ptr<RtcDataChannel> &channel() const { return _channel; }
    bool isOpen() const;
    // Sends a text given in UTF-8 now; false when the channel refused it (the rest of a large
    // message is not sent).
    bool send(const QByteArray &text);

Q_SIGNALS:
    void messageReceived(const QString &text);
    // A message was dropped unread: it grew past what is joined (RdMessageFraming::maxJoinedBytes).
    void tooLargeDropped();

private:
    std::shared_ptr<RtcDataChannel> _channel;
    RdMessageAssembler _assembler;
    quint64 _nextMessageId = 1;
};
