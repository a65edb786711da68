#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

typedef struct _GstElement GstElement;
typedef struct _GstWebRTCDataChannel GstWebRTCDataChannel;
class OwnerThreadRelay;
class QThread;

// One data channel of a peer connection (reliable and ordered unless made otherwise). Its
// events arrive on the thread that owns it, in order, opened exactly once (also for a channel the
// other side opened); once the channel object is gone none arrive any more.
// A message must stay within 64 KiB: webrtcbin refuses larger ones.
// The channel may outlive its connection: once the connection stopped, a send throws and a close
// does nothing.
class RtcDataChannel : public QObject
{
    Q_OBJECT
public:
    enum class State { connecting, open, closing, closed };

    // Takes references of its own to the channel and to the webrtcbin it belongs to.
    RtcDataChannel(GstWebRTCDataChannel *channel, GstElement *webrtc, QObject *parent = nullptr);
    ~RtcDataChannel() override;

    // A channel the other side opened, wrapped on the GStreamer thread that announces it and handed
    // to the owner's thread, where it is deleted wherever its last reference goes. webrtcbin emits
    // the channel's first messages on that thread right after announcing it: a wrapper made later
    // on the owner's thread would miss them.
    static std::shared_ptr<RtcDataChannel> wrapAnnounced(GstWebRTCDataChannel *channel, GstElement *webrtc,
                                                         QThread *owner);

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
    // webrtcbin 1.22's channel points at its webrtcbin without holding it, and goes through it on
    // a close or a refused send. Held here, a channel that outlives its connection finds the
    // webrtcbin stopped, where such a call does nothing, instead of freed.
    GstElement *_webrtc;
    std::shared_ptr<OwnerThreadRelay> _relay;
    QList<unsigned long> _handlers;
    bool _openedReported = false;
};
