#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

typedef struct _GstWebRTCDataChannel GstWebRTCDataChannel;
class OwnerThreadRelay;

// One data channel of a peer connection (reliable and ordered unless made otherwise). Its
// events arrive on the thread that owns it, in order, opened exactly once (also for a channel the
// other side opened); once the channel object is gone none arrive any more.
// A message must stay within 64 KiB: webrtcbin refuses larger ones.
class RtcDataChannel : public QObject
{
    Q_OBJECT
public:
    enum class State { connecting, open, closing, closed };

    // Takes a reference of its own to the channel.
    explicit RtcDataChannel(GstWebRTCDataChannel *channel, QObject *parent = nullptr);
    ~RtcDataChannel() override;

    QString label() const;
    // The sub-protocol the channel was opened with; empty when none.
    QString protocol() const;
    State state() const;
    quint64 bufferedAmount() const;
    void setBufferedAmountLowThreshold(quint64 bytes);

    // Throw RtcException when the channel refuses the message.
    void sendText(const QString &text);
    // The same for a text already in UTF-8.
    void sendUtf8Text(const QByteArray &text);
    void sendBinary(const QByteArray &data);
    void close();

Q_SIGNALS:
    void opened();
    void closed();
    void textReceived(const QString &text);
    void binaryReceived(const QByteArray &data);
    void bufferedAmountLow();
    void errorOccurred(const QString &text);

private:
    void _disconnect();
    void _reportOpened();

    GstWebRTCDataChannel *_channel;
    std::shared_ptr<OwnerThreadRelay> _relay;
    QList<unsigned long> _handlers;
    bool _openedReported = false;
};
