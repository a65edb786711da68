/*
 * Wraps a GStreamer data channel as a QObject. The channel's signals arrive on GStreamer's
 * threads, and each handler copies what it needs and posts it through the relay, so the Qt signals
 * are emitted on the owner's thread in the order of arrival. Sending, closing and reading
 * properties go straight to the channel. Teardown closes the relay first, then disconnects the
 * handlers, and only then drops the references.
 */
#include "calls/rtc/RtcDataChannel.h"

#include "calls/rtc/GstSupport.h"
#include "calls/rtc/OwnerThreadRelay.h"
#include "calls/rtc/RtcException.h"

#include <gst/webrtc/webrtc.h>

#include <QThread>

namespace {

using Relay = std::shared_ptr<OwnerThreadRelay>;

// Every handler gets the relay and the channel object it posts to.
struct HandlerData
{
    // Shared, so a handler can still call post() while the wrapper is closing; a closed relay
    // ignores the call.
    Relay relay;
    RtcDataChannel *owner;
};

template<typename Callback>
gulong connectSignal(GstWebRTCDataChannel *channel, const char *name, Callback callback, const Relay &relay,
                     RtcDataChannel *owner)
{
    // Each connection owns its own HandlerData, which GLib deletes through the destroy callback
    // once the handler is disconnected or the channel is finalized.
    return g_signal_connect_data(
        channel, name, G_CALLBACK(callback), new HandlerData{relay, owner},
        [](gpointer data, GClosure *) { delete static_cast<HandlerData *>(data); }, GConnectFlags(0));
}

void throwUnlessSent(gboolean sent, GError *error)
{
    if (!sent || error) {
        // The text is taken before the error is freed, and the error is freed before the throw
        // because nothing else owns it.
        const QString text = GstSupport::errorText(error);
        g_clear_error(&error);
        throw RtcException(QStringLiteral("Data channel refused the message: ") + text);
    }
}

} // namespace

// Takes a reference of its own to both the channel and its element, so the caller may drop its own
// afterwards. The relay must exist before the handlers are connected, since a signal may fire at
// once on another thread.
RtcDataChannel::RtcDataChannel(GstWebRTCDataChannel *channel, GstElement *webrtc, QObject *parent)
    : QObject(parent), _channel(GST_WEBRTC_DATA_CHANNEL(gst_object_ref(channel))),
      _webrtc(GST_ELEMENT(gst_object_ref(webrtc))), _relay(OwnerThreadRelay::create(this))
{
    // The plus sign turns the lambda into a plain function pointer, as a GLib callback needs. It
    // can capture nothing, so the relay and the wrapper come in through HandlerData.
    _handlers << connectSignal(
        _channel, "on-open",
        +[](GstWebRTCDataChannel *, HandlerData *d) { d->relay->post([o = d->owner] { o->_reportOpened(); }); }, _relay,
        this);
    _handlers << connectSignal(
        _channel, "on-close",
        +[](GstWebRTCDataChannel *, HandlerData *d) { d->relay->post([o = d->owner] { Q_EMIT o->closed(); }); }, _relay,
        this);
    _handlers << connectSignal(
        _channel, "on-error",
        +[](GstWebRTCDataChannel *, GError *error, HandlerData *d) {
            // The error belongs to the signal's emission and may be gone when the queued call
            // runs, so its text is copied here.
            d->relay->post([o = d->owner, text = GstSupport::errorText(error)] { Q_EMIT o->errorOccurred(text); });
        },
        _relay, this);
    _handlers << connectSignal(
        _channel, "on-message-string",
        +[](GstWebRTCDataChannel *, gchar *text, HandlerData *d) {
            d->relay->post(
                [o = d->owner, message = QString::fromUtf8(text ? text : "")] { Q_EMIT o->textReceived(message); });
        },
        _relay, this);
    _handlers << connectSignal(
        _channel, "on-message-data",
        +[](GstWebRTCDataChannel *, GBytes *bytes, HandlerData *d) {
            // A null GBytes leaves the size at 0 and the data null, which gives an empty message
            // that is still reported. QByteArray copies the bytes, so the message outlives the
            // signal's buffer.
            gsize size = 0;
            const auto *data = static_cast<const char *>(bytes ? g_bytes_get_data(bytes, &size) : nullptr);
            d->relay->post(
                [o = d->owner, message = QByteArray(data, qsizetype(size))] { Q_EMIT o->binaryReceived(message); });
        },
        _relay, this);
    _handlers << connectSignal(
        _channel, "on-buffered-amount-low",
        +[](GstWebRTCDataChannel *, HandlerData *d) {
            d->relay->post([o = d->owner] { Q_EMIT o->bufferedAmountLow(); });
        },
        _relay, this);
}

std::shared_ptr<RtcDataChannel> RtcDataChannel::wrapAnnounced(GstWebRTCDataChannel *channel, GstElement *webrtc,
                                                              QThread *owner)
{
    // webrtcbin announces the channel as it turns open, just before the channel's own "on-open":
    // the wrapper reports that opening (after the announcement) like one of ours.
    auto *wrapped = new RtcDataChannel(channel, webrtc);
    // The wrapper is made on the announcing thread with its handlers already connected, so an
    // "on-open" that follows at once is not missed. Qt moves an object only from its current
    // thread and only without a parent, and both hold here.
    wrapped->moveToThread(owner);
    // The last reference may be dropped on any thread, but the destructor closes the relay and so
    // belongs on the owner's thread. From elsewhere the deletion is queued there.
    return std::shared_ptr<RtcDataChannel>(wrapped, [](RtcDataChannel *done) {
        if (done->thread() == QThread::currentThread()) {
            delete done;
        } else {
            done->deleteLater();
        }
    });
}

void RtcDataChannel::_reportOpened()
{
    // The old value decides: the first call finds false and emits, a later one finds true and
    // stays silent.
    if (!std::exchange(_openedReported, true)) {
        Q_EMIT opened();
    }
}

RtcDataChannel::~RtcDataChannel()
{
    // Comes first because disconnecting the handlers still needs the channel.
    _disconnect();
    gst_object_unref(_channel);
    gst_object_unref(_webrtc);
}

QString RtcDataChannel::label() const
{
    // g_object_get hands out a copy of the string, which has to be freed here; a null label reads
    // as empty.
    gchar *label = nullptr;
    g_object_get(_channel, "label", &label, nullptr);
    const QString text = QString::fromUtf8(label ? label : "");
    g_free(label);
    return text;
}

QString RtcDataChannel::protocol() const
{
    gchar *protocol = nullptr;
    g_object_get(_channel, "protocol", &protocol, nullptr);
    const QString text = QString::fromUtf8(protocol ? protocol : "");
    g_free(protocol);
    return text;
}

RtcDataChannel::State RtcDataChannel::state() const
{
    GstWebRTCDataChannelState state = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
    g_object_get(_channel, "ready-state", &state, nullptr);
    switch (state) {
    case GST_WEBRTC_DATA_CHANNEL_STATE_CONNECTING:
        return State::connecting;
    case GST_WEBRTC_DATA_CHANNEL_STATE_OPEN:
        return State::open;
    case GST_WEBRTC_DATA_CHANNEL_STATE_CLOSING:
        return State::closing;
    // Covers the closed state and whatever value the cases above do not name.
    default:
        return State::closed;
    }
}

quint64 RtcDataChannel::bufferedAmount() const
{
    guint64 amount = 0;
    g_object_get(_channel, "buffered-amount", &amount, nullptr);
    return amount;
}

void RtcDataChannel::setBufferedAmountLowThreshold(quint64 bytes)
{
    // The value passes through variadic arguments, where nothing converts it, so the cast gives it
    // the property's 64-bit type.
    g_object_set(_channel, "buffered-amount-low-threshold", guint64(bytes), nullptr);
}

void RtcDataChannel::sendText(const QString &text)
{
    sendUtf8Text(text.toUtf8());
}

void RtcDataChannel::sendUtf8Text(const QByteArray &text)
{
    GError *error = nullptr;
    // The call takes a C string and reads up to the first zero byte, so the text must not contain
    // one.
    const gboolean sent = gst_webrtc_data_channel_send_string_full(_channel, text.constData(), &error);
    throwUnlessSent(sent, error);
}

void RtcDataChannel::sendBinary(const QByteArray &data)
{
    GError *error = nullptr;
    GBytes *bytes = g_bytes_new(data.constData(), gsize(data.size()));
    const gboolean sent = gst_webrtc_data_channel_send_data_full(_channel, bytes, &error);
    // Dropped before the result is checked, because the check may throw and the bytes would then
    // leak.
    g_bytes_unref(bytes);
    throwUnlessSent(sent, error);
}

void RtcDataChannel::close()
{
    // closed() is not emitted here but follows from the channel's "on-close" signal, by way of the
    // relay.
    gst_webrtc_data_channel_close(_channel);
}

void RtcDataChannel::_disconnect()
{
    // Closing the relay waits for a post that is under way and drops what is queued, so no
    // callback reaches the wrapper while it is being destroyed.
    _relay->close();
    // The exchange empties the list, so a second call finds no handler to disconnect.
    for (const gulong handler : std::exchange(_handlers, {})) {
        g_signal_handler_disconnect(_channel, handler);
    }
}
