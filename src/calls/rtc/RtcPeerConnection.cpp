/*
 * Runs a WebRTC session on a GStreamer pipeline built around webrtcbin and presents it as
 * coroutines and Qt signals on the owner's thread. webrtcbin's callbacks arrive on GStreamer's
 * threads, work there with the reference-counted Shared state, and post the rest through the relay
 * to the underscore handlers. Operations that answer by promise go through _awaitPromise, which
 * ends the wait on a reply or on closing. Local packets enter through an appsrc for each track;
 * received pads get a decoding branch. On closing, reporting stops first, then track references
 * go, then the pipeline is torn down.
 */
#include "calls/rtc/RtcPeerConnection.h"

#include "calls/rtc/AudioOutput.h"
#include "calls/rtc/EchoReference.h"
#include "calls/rtc/GstChain.h"
#include "calls/rtc/GstSupport.h"
#include "calls/rtc/IceAgentSetup.h"
#include "calls/rtc/LocalMediaStream.h"
#include "calls/rtc/OwnerThreadRelay.h"
#include "calls/rtc/PipelineTeardown.h"
#include "calls/rtc/RtcDataChannel.h"
#include "calls/rtc/RtcException.h"
#include "calls/rtc/RtcMediaStream.h"
#include "calls/rtc/RtcStatsMapper.h"
#include "calls/rtc/SdpMediaDirections.h"
#include "calls/rtc/VideoFrameSource.h"
#include "calls/rtc/WebrtcbinIceSettings.h"
#include "platform/Clock.h"
#include "platform/Completer.h"
#include "platform/FormatException.h"
#include "platform/Log.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

#include <QPointer>

#include <atomic>
#include <mutex>

// What GStreamer's threads share with the connection. Handlers get a reference of their own, so
// it outlives both the connection object and the pipeline's last callback.
struct RtcPeerConnection::Shared
{
    // Set in the constructor before the signals are connected and not changed afterwards, like the
    // plain fields below, so GStreamer's threads read them without a lock.
    std::shared_ptr<OwnerThreadRelay> relay;
    // Used only inside callbacks the relay delivers, which never run after the connection closed.
    RtcPeerConnection *owner = nullptr;
    QThread *ownerThread = nullptr;
    std::shared_ptr<AudioOutput> audioOutput;
    std::optional<std::chrono::milliseconds> rtcpMinimumInterval;
    bool showVideoOnArrival = false;
    std::function<void(GstBuffer *)> receivedAudioRtp;
    // Raised by countPackets on streaming threads and read by the watchdog, hence atomic. It only
    // grows, so a silent peer leaves it unchanged.
    std::atomic<quint64> packetsFromPeer{0};

    std::shared_ptr<EchoReference> echoReference() const
    {
        // The copy made under the lock keeps the reference alive for the caller, even if the
        // owner's thread swaps it right afterwards.
        const std::lock_guard lock(echoMutex);
        return echo;
    }
    void setEchoReference(std::shared_ptr<EchoReference> reference)
    {
        const std::lock_guard lock(echoMutex);
        echo = std::move(reference);
    }

    // webrtcbin's signals, on GStreamer's threads; `data` is a SharedPtr.
    static void onIceCandidate(GstElement *webrtc, guint mline, gchar *candidate, gpointer data);
    static void onConnectionState(GstElement *webrtc, GParamSpec *, gpointer data);
    static void onIceConnectionState(GstElement *webrtc, GParamSpec *, gpointer data);
    static void onPadAdded(GstElement *webrtc, GstPad *pad, gpointer data);
    static void onDataChannel(GstElement *webrtc, GstWebRTCDataChannel *channel, gpointer data);
    static void onDeepElementAdded(GstBin *, GstBin *, GstElement *element, gpointer data);
    static GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data);

private:
    mutable std::mutex echoMutex;
    std::shared_ptr<EchoReference> echo;
};

namespace {

using SharedPtr = std::shared_ptr<RtcPeerConnection::Shared>;

gulong connectShared(gpointer instance, const char *signal, GCallback callback, const SharedPtr &shared)
{
    // Each connection owns a heap copy of the shared pointer. GLib calls the deleter when the
    // handler is disconnected or its instance dies, so a callback that is still running keeps a
    // valid Shared.
    return g_signal_connect_data(
        instance, signal, callback, new SharedPtr(shared),
        [](gpointer data, GClosure *) { delete static_cast<SharedPtr *>(data); }, GConnectFlags(0));
}

RtcPeerConnectionState connectionStateFrom(GstWebRTCPeerConnectionState state)
{
    switch (state) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
        return RtcPeerConnectionState::connecting;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
        return RtcPeerConnectionState::connected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
        return RtcPeerConnectionState::disconnected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
        return RtcPeerConnectionState::failed;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
        return RtcPeerConnectionState::closed;
    default:
        return RtcPeerConnectionState::created;
    }
}

RtcIceConnectionState iceStateFrom(GstWebRTCICEConnectionState state)
{
    switch (state) {
    case GST_WEBRTC_ICE_CONNECTION_STATE_CHECKING:
        return RtcIceConnectionState::checking;
    case GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED:
        return RtcIceConnectionState::connected;
    case GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED:
        return RtcIceConnectionState::completed;
    case GST_WEBRTC_ICE_CONNECTION_STATE_FAILED:
        return RtcIceConnectionState::failed;
    case GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED:
        return RtcIceConnectionState::disconnected;
    case GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED:
        return RtcIceConnectionState::closed;
    default:
        return RtcIceConnectionState::created;
    }
}

void requireSdp(const QString &sdp)
{
    const QString text = sdp.trimmed();
    // The line break before m= makes sure a media section starts a line. "v=0" alone is refused,
    // since it has no section to negotiate.
    if (!text.startsWith(QLatin1String("v=")) || !text.contains(QLatin1String("\nm="))) {
        throw FormatException(QStringLiteral("Malformed session description"));
    }
}

// "candidate:<foundation> <component> <transport> <priority> <address> <port> typ <type> ...", with
// or without the "a=" of its SDP line.
QString requireCandidate(const QString &candidate)
{
    QString text = candidate.trimmed();
    if (text.startsWith(QLatin1String("a="))) {
        text = text.mid(2);
    }
    // For "a=candidate:1 1 udp 99 host 9 typ host" the prefix goes and eight fields remain, with
    // "typ" at index 6. Extension fields after the eighth pass. An empty string is refused.
    const QStringList fields = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!text.startsWith(QLatin1String("candidate:")) || fields.size() < 8 || fields[6] != QLatin1String("typ")) {
        throw FormatException(QStringLiteral("Malformed ICE candidate"));
    }
    return text;
}

GstWebRTCSessionDescription *toGst(const RtcSessionDescription &description)
{
    GstSDPMessage *sdp = nullptr;
    gst_sdp_message_new_from_text(description.sdp.toUtf8().constData(), &sdp);
    if (!sdp) {
        throw FormatException(QStringLiteral("Malformed session description"));
    }
    // The new description takes over sdp, so only the description has to be freed, by the caller.
    return gst_webrtc_session_description_new(
        description.type == RtcSdpType::offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
}

// The reply's error, if the promise carried one (or did not complete).
std::optional<QString> promiseError(GstPromise *promise)
{
    // Called from the promise's change function, where the result is already settled, so the wait
    // returns at once. Interrupted and expired promises count as errors too.
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
        return QStringLiteral("WebRTC operation interrupted");
    }
    const GstStructure *reply = gst_promise_get_reply(promise);
    GError *error = nullptr;
    if (reply && gst_structure_has_field(reply, "error")) {
        // gst_structure_get hands out a copy of the GError, which is why it is cleared here while
        // the reply stays with the promise.
        gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
        const QString text = GstSupport::errorText(error);
        g_clear_error(&error);
        return text;
    }
    // No reply at all also ends here and is no error; a reader that needs a value checks for
    // itself.
    return std::nullopt;
}

RtcSessionDescription descriptionFromReply(const GstStructure *reply, const char *field, RtcSdpType type)
{
    GstWebRTCSessionDescription *description = nullptr;
    if (!reply || !gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr)
        || !description) {
        throw RtcException(QStringLiteral("webrtcbin gave no %1").arg(QString::fromLatin1(field)));
    }
    gchar *text = gst_sdp_message_as_text(description->sdp);
    RtcSessionDescription result{type, QString::fromUtf8(text)};
    g_free(text);
    gst_webrtc_session_description_free(description);
    return result;
}

GstCaps *rtpCapsOf(RtcMediaKind kind)
{
    return gst_caps_from_string(LocalMediaStream::rtpCaps(kind).constData());
}

// webrtcbin 1.22's sctpenc deactivates its sink pads before it flushes them when stopping, while a
// data channel's writer may sit in its chain waiting for room in a full SCTP send buffer. With the
// peer gone that room never comes, and stopping waited until the association gave up, minutes
// later. A flush lets every such writer go, so the pipeline stops at once.
void releaseDataChannelWriters(GstElement *pipeline)
{
    GstIterator *elements = gst_bin_iterate_recurse(GST_BIN(pipeline));
    const auto flushSctpEncoder = [](const GValue *item, gpointer) {
        auto *element = GST_ELEMENT(g_value_get_object(item));
        GstElementFactory *factory = gst_element_get_factory(element);
        if (!factory || !g_str_equal(GST_OBJECT_NAME(factory), "sctpenc")) {
            return;
        }
        GstIterator *pads = gst_element_iterate_sink_pads(element);
        const auto flush = [](const GValue *pad, gpointer) {
            // No flush stop follows, so the pad refuses data from here on. That fits only a
            // pipeline about to be torn down, which is how both callers use it.
            gst_pad_send_event(GST_PAD(g_value_get_object(pad)), gst_event_new_flush_start());
        };
        // A pad seen twice after a resync is flushed twice, which does no harm.
        while (gst_iterator_foreach(pads, flush, nullptr) == GST_ITERATOR_RESYNC) {
            gst_iterator_resync(pads);
        }
        gst_iterator_free(pads);
    };
    while (gst_iterator_foreach(elements, flushSctpEncoder, nullptr) == GST_ITERATOR_RESYNC) {
        gst_iterator_resync(elements);
    }
    gst_iterator_free(elements);
}

} // namespace

namespace {

using SharedPtrRef = const std::shared_ptr<RtcPeerConnection::Shared> &;

// Turns a callback's data back into the stored shared pointer. The result refers to that heap copy
// and is valid while the handler or probe is installed.
SharedPtrRef sharedFrom(gpointer data)
{
    return *static_cast<std::shared_ptr<RtcPeerConnection::Shared> *>(data);
}

// One received audio track's samples on their way to the loudspeaker, fed to the echo reference
// the connection has at the time (on the branch's streaming thread).
struct PlayedAudioTap
{
    // Members are destroyed from the last to the first: the feed goes while the reference it came
    // from is still held.
    SharedPtr shared;
    std::shared_ptr<EchoReference> fedTo;
    std::unique_ptr<EchoReference::Feed> feed;
};

GstPadProbeReturn feedPlayedAudio(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *tap = static_cast<PlayedAudioTap *>(data);
    const std::shared_ptr<EchoReference> reference = tap->shared->echoReference();
    // The owner may have swapped the reference since the last buffer. The old feed goes before
    // fedTo lets go of the reference that made it. A null reference leaves no feed, and the
    // samples then just pass on to the loudspeaker.
    if (reference != tap->fedTo) {
        tap->feed.reset();
        tap->fedTo = reference;
        tap->feed = reference ? reference->addFeed() : nullptr;
    }
    if (tap->feed) {
        tap->feed->push(GST_PAD_PROBE_INFO_BUFFER(info));
    }
    return GST_PAD_PROBE_OK;
}

// Depayload, decode and play or render one received pad; returns its frames for video.
std::shared_ptr<VideoFrameSource> buildReceiveBranch(GstElement *webrtc, GstPad *pad, bool video,
                                                     const SharedPtr &shared)
{
    GstBin *bin = GST_BIN(GST_ELEMENT_PARENT(webrtc));
    std::shared_ptr<VideoFrameSource> frames;
    GstElement *queue = GstSupport::makeElement("queue");
    GstElement *played = nullptr;
    std::vector<GstElement *> chain{queue};
    if (video) {
        frames = std::make_shared<VideoFrameSource>();
        GstElement *depayloader = GstSupport::makeElement("rtpvp8depay");
        // After packet loss the depayloader asks upstream for a key frame and holds back frames
        // until one comes, as the ones between would decode to damaged pictures.
        g_object_set(depayloader, "request-keyframe", TRUE, "wait-for-keyframe", TRUE, nullptr);
        GstElement *sink = GstSupport::makeElement("appsink");
        // Renderers want the newest picture: when two frames are waiting, the oldest is dropped
        // for the next. With async off, the sink does not make the running pipeline wait for a
        // first frame.
        g_object_set(sink, "sync", gboolean(!shared->showVideoOnArrival), "async", FALSE, "max-buffers", 2u, "drop",
                     TRUE, nullptr);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = [](GstAppSink *appSink, gpointer data) {
            if (GstSample *sample = gst_app_sink_pull_sample(appSink)) {
                (*static_cast<std::shared_ptr<VideoFrameSource> *>(data))->deliverSample(sample);
                gst_sample_unref(sample);
            }
            return GST_FLOW_OK;
        };
        // The sink owns a heap copy of the pointer, so the frame source lives at least as long as
        // the callbacks can run.
        gst_app_sink_set_callbacks(
            GST_APP_SINK(sink), &callbacks, new std::shared_ptr<VideoFrameSource>(frames),
            [](gpointer data) { delete static_cast<std::shared_ptr<VideoFrameSource> *>(data); });
        chain.insert(chain.end(),
                     {depayloader, GstSupport::makeElement("vp8dec"), GstSupport::makeElement("videoconvert"),
                      parseElement("capsfilter caps=video/x-raw,format=RGBA"), sink});
    } else {
        // What plays, in the form the echo reference takes.
        const QByteArray playedCaps = QByteArrayLiteral("capsfilter caps=") + EchoReference::feedCaps;
        played = parseElement(playedCaps.constData());
        chain.insert(chain.end(),
                     {GstSupport::makeElement("rtpopusdepay"), GstSupport::makeElement("opusdec"),
                      GstSupport::makeElement("audioconvert"), GstSupport::makeElement("audioresample"), played,
                      shared->audioOutput->createSink()});
    }
    for (GstElement *element : chain) {
        gst_bin_add(bin, element);
    }
    for (size_t i = 1; i < chain.size(); ++i) {
        gst_element_link(chain[i - 1], chain[i]);
    }
    // Only audio has a played element. Its source pad carries samples already in the feed's
    // format, just before the sink.
    if (played) {
        GstPad *playedPad = gst_element_get_static_pad(played, "src");
        gst_pad_add_probe(playedPad, GST_PAD_PROBE_TYPE_BUFFER, feedPlayedAudio, new PlayedAudioTap{shared, {}, {}},
                          [](gpointer data) { delete static_cast<PlayedAudioTap *>(data); });
        gst_object_unref(playedPad);
    }
    // Started from the sink back to the queue, so that each element finds its downstream neighbour
    // ready. The pipeline is already playing and would not start late-comers by itself.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        gst_element_sync_state_with_parent(*it);
    }
    // Linked last: packets begin to flow only into a branch that is fully built and started.
    GstPad *sinkPad = gst_element_get_static_pad(queue, "sink");
    if (gst_pad_link(pad, sinkPad) != GST_PAD_LINK_OK) {
        qCWarning(logCall).noquote() << logLine(
            QStringLiteral("receiveBranch linkFailed"),
            {{QStringLiteral("media"), video ? QStringLiteral("video") : QStringLiteral("audio")}});
    }
    gst_object_unref(sinkPad);
    return frames;
}

GstPadProbeReturn tapReceivedAudio(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    // Packets may come one by one or in lists, and the probe sees both; in a list each packet is
    // passed on singly. The buffers are only lent for the call: a tap that keeps one takes its own
    // reference.
    const auto &tap = sharedFrom(data)->receivedAudioRtp;
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList *list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
        for (guint i = 0; i < gst_buffer_list_length(list); ++i) {
            tap(gst_buffer_list_get(list, i));
        }
    } else {
        tap(GST_PAD_PROBE_INFO_BUFFER(info));
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn countPackets(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    // A list of five packets counts as five, a single buffer as one.
    const quint64 count = (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST)
        ? gst_buffer_list_length(GST_PAD_PROBE_INFO_BUFFER_LIST(info))
        : 1;
    sharedFrom(data)->packetsFromPeer.fetch_add(count);
    return GST_PAD_PROBE_OK;
}

// Completes `flowing` once the send-only track's caps are in webrtcbin: at the segment event that
// follows them. (A probe sees the caps event itself before webrtcbin has taken the caps from it, and
// an offer made in between would leave the track out; the events pass one after the other on the
// streaming thread, while webrtcbin holds back the packets until the track is negotiated.)
void waitForCaps(GstPad *sinkPad, std::shared_ptr<OwnerThreadRelay> relay, Completer<bool> flowing)
{
    struct Waiting
    {
        std::shared_ptr<OwnerThreadRelay> relay;
        Completer<bool> flowing;
        bool capsSeen = false;
    };
    gst_pad_add_probe(
        sinkPad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        [](GstPad *, GstPadProbeInfo *info, gpointer data) {
            auto *waiting = static_cast<Waiting *>(data);
            switch (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info))) {
            case GST_EVENT_CAPS:
                waiting->capsSeen = true;
                return GST_PAD_PROBE_OK;
            case GST_EVENT_SEGMENT:
                if (!waiting->capsSeen) {
                    return GST_PAD_PROBE_OK;
                }
                break;
            default:
                return GST_PAD_PROBE_OK;
            }
            // The completer is copied into the callback, because removing the probe deletes
            // waiting. After a close the relay delivers nothing; addSendOnlyTrack's entry in
            // _pendingFailures ends the wait then.
            waiting->relay->post([flowing = waiting->flowing]() mutable { flowing.complete(true); });
            return GST_PAD_PROBE_REMOVE;
        },
        new Waiting{std::move(relay), std::move(flowing)}, [](gpointer data) { delete static_cast<Waiting *>(data); });
}

} // namespace

void RtcPeerConnection::Shared::onIceCandidate(GstElement *, guint mline, gchar *candidate, gpointer data)
{
    const auto &shared = sharedFrom(data);
    // The text is copied now, as the gchar belongs to the signal emission and may be gone when the
    // callback runs. A null candidate becomes an empty one.
    shared->relay->post([owner = shared->owner, mline, text = QString::fromUtf8(candidate ? candidate : "")] {
        owner->_onLocalCandidate(mline, text);
    });
}

void RtcPeerConnection::Shared::onConnectionState(GstElement *webrtc, GParamSpec *, gpointer data)
{
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "connection-state", &state, nullptr);
    const auto &shared = sharedFrom(data);
    shared->relay->post(
        [owner = shared->owner, mapped = connectionStateFrom(state)] { owner->_onConnectionState(mapped); });
}

void RtcPeerConnection::Shared::onIceConnectionState(GstElement *webrtc, GParamSpec *, gpointer data)
{
    GstWebRTCICEConnectionState state = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "ice-connection-state", &state, nullptr);
    const auto &shared = sharedFrom(data);
    shared->relay->post(
        [owner = shared->owner, mapped = iceStateFrom(state)] { owner->_onIceConnectionState(mapped); });
}

void RtcPeerConnection::Shared::onPadAdded(GstElement *webrtc, GstPad *pad, gpointer data)
{
    // webrtcbin also announces its sink pads, the ones requested for sending; only source pads
    // bring received media.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) {
        return;
    }
    // The pad's kind comes from its caps: its transceiver may name the wrong media section.
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps) {
        caps = gst_pad_query_caps(pad, nullptr);
    }
    const gchar *media = gst_structure_get_string(gst_caps_get_structure(caps, 0), "media");
    const bool video = media && g_str_equal(media, "video");
    gst_caps_unref(caps);
    const auto &shared = sharedFrom(data);
    if (!video && shared->receivedAudioRtp) {
        // Put on webrtcbin's own pad, ahead of the depayloader, so the tap gets whole RTP packets.
        // It is in place before the branch is linked.
        gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                          tapReceivedAudio, new std::shared_ptr<Shared>(shared),
                          [](gpointer d) { delete static_cast<std::shared_ptr<Shared> *>(d); });
    }
    // An exception must not run through GStreamer's C frames. When the branch cannot be built the
    // track is not reported, and the connection goes on.
    try {
        auto frames = buildReceiveBranch(webrtc, pad, video, shared);
        shared->relay->post([owner = shared->owner, video, frames] {
            owner->_onRemoteTrack(video ? RtcMediaKind::video : RtcMediaKind::audio, frames);
        });
    } catch (const RtcException &e) {
        qCWarning(logCall).noquote() << logLine(QStringLiteral("receiveBranch failed"),
                                                {{QStringLiteral("error"), e.message()}});
    }
}

void RtcPeerConnection::Shared::onDataChannel(GstElement *webrtc, GstWebRTCDataChannel *channel, gpointer data)
{
    const auto &shared = sharedFrom(data);
    // The posted callback shares ownership: a receiver of the dataChannel signal has to copy the
    // pointer if the channel is to live on.
    const auto wrapped = RtcDataChannel::wrapAnnounced(channel, webrtc, shared->ownerThread);
    shared->relay->post([owner = shared->owner, wrapped] { Q_EMIT owner->dataChannel(wrapped); });
}

void RtcPeerConnection::Shared::onDeepElementAdded(GstBin *, GstBin *, GstElement *element, gpointer data)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    const auto &shared = sharedFrom(data);
    if (factory && g_str_equal(GST_OBJECT_NAME(factory), "rtpsession") && shared->rtcpMinimumInterval) {
        // The property counts nanoseconds: 500 ms becomes 500 * 1000000 = 500000000. The casts
        // keep the product and the variable argument at 64 bits.
        g_object_set(element, "rtcp-min-interval",
                     guint64(shared->rtcpMinimumInterval->count()) * guint64(GST_MSECOND), nullptr);
        return;
    }
    // Every packet from the peer (media, control, DTLS) leaves a nicesrc; consent checks do not.
    if (!factory || !g_str_equal(GST_OBJECT_NAME(factory), "nicesrc")) {
        return;
    }
    GstPad *pad = gst_element_get_static_pad(element, "src");
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), countPackets,
                      new std::shared_ptr<Shared>(sharedFrom(data)),
                      [](gpointer d) { delete static_cast<std::shared_ptr<Shared> *>(d); });
    gst_object_unref(pad);
}

GstBusSyncReply RtcPeerConnection::Shared::onBusMessage(GstBus *, GstMessage *message, gpointer data)
{
    // Runs at once on whichever thread posts the message, so nothing here may touch the connection
    // except through the relay.
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_LATENCY: {
        // A receive branch joined: its sink must learn the jitter buffer's latency, or it plays
        // every packet the moment it arrives.
        const auto &shared = sharedFrom(data);
        // On the owner's thread, where _pipeline is also taken away on closing, so a teardown
        // cannot come between the check and the use.
        shared->relay->post([owner = shared->owner] {
            if (owner->_pipeline) {
                gst_bin_recalculate_latency(GST_BIN(owner->_pipeline));
            }
        });
        break;
    }
    case GST_MESSAGE_ERROR: {
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        qCWarning(logCall).noquote() << logLine(
            QStringLiteral("peerConnection error"),
            {{QStringLiteral("element"), QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message)))},
             {QStringLiteral("error"), GstSupport::errorText(error)}});
        g_clear_error(&error);
        break;
    }
    default:
        break;
    }
    // A sync handler that drops a message has to release it. Dropping all of them keeps the bus
    // queue, which nobody reads, from filling up.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// Builds the pipeline in a fixed order: the shared state is filled, webrtcbin configured and the
// handlers connected before the pipeline plays, so no callback finds a half-filled Shared or goes
// unheard. The watchdog reads the packet count through its own reference to Shared and reports to
// _onStall.
RtcPeerConnection::RtcPeerConnection(const RtcConfiguration &configuration, Options options, QObject *parent)
    : QObject(parent), _configuration(configuration), _options(std::move(options)), _shared(std::make_shared<Shared>()),
      _relay(OwnerThreadRelay::create(this)),
      _watchdog([shared = _shared] { return shared->packetsFromPeer.load(); },
                [this](bool stalled) { _onStall(stalled); }, _options.silenceBeforeDisconnected)
{
    GstSupport::ensureInitialized();
    for (const RtcIceServer &server : configuration.iceServers) {
        _turnUrls.append(server.urls);
    }
    _shared->relay = _relay;
    _shared->owner = this;
    _shared->ownerThread = thread();
    _shared->audioOutput = _options.audioOutput ? _options.audioOutput : AudioOutput::system();
    _shared->rtcpMinimumInterval = _options.rtcpMinimumInterval;
    _shared->showVideoOnArrival = _options.showVideoOnArrival;
    _shared->receivedAudioRtp = _options.receivedAudioRtp;
    _shared->setEchoReference(_options.echoReference);

    // The pipeline owns webrtcbin once it is added; _webrtc is a plain pointer, to be used only
    // while the pipeline is there.
    _webrtc = GstSupport::makeElement("webrtcbin");
    _pipeline = gst_pipeline_new("peer-connection");
    gst_bin_add(GST_BIN(_pipeline), _webrtc);
    // Max-bundle puts all sections on one transport. The latency is the jitter buffer's, in
    // milliseconds, cast because variable arguments are not converted.
    g_object_set(_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", guint(jitterBufferLatencyMs),
                 nullptr);

    const WebrtcbinIceSettings ice = WebrtcbinIceSettings::from(configuration);
    if (ice.stunServer) {
        g_object_set(_webrtc, "stun-server", ice.stunServer->toUtf8().constData(), nullptr);
    }
    for (const QString &turn : ice.turnServers) {
        gboolean added = FALSE;
        // A refused server does not stop the connection; the others are still tried. The log names
        // no address because webrtcbin takes a TURN server's user name and password inside it.
        g_signal_emit_by_name(_webrtc, "add-turn-server", turn.toUtf8().constData(), &added);
        if (!added) {
            qCWarning(logCall).noquote() << logLine(QStringLiteral("turnServer refused"));
        }
    }
    if (ice.relayOnly) {
        g_object_set(_webrtc, "ice-transport-policy", GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY, nullptr);
    }
    IceAgentSetup::prepare(_webrtc);

    _webrtcHandlers.push_back(connectShared(_webrtc, "on-ice-candidate", G_CALLBACK(Shared::onIceCandidate), _shared));
    _webrtcHandlers.push_back(
        connectShared(_webrtc, "notify::connection-state", G_CALLBACK(Shared::onConnectionState), _shared));
    _webrtcHandlers.push_back(
        connectShared(_webrtc, "notify::ice-connection-state", G_CALLBACK(Shared::onIceConnectionState), _shared));
    _webrtcHandlers.push_back(connectShared(_webrtc, "pad-added", G_CALLBACK(Shared::onPadAdded), _shared));
    _webrtcHandlers.push_back(connectShared(_webrtc, "on-data-channel", G_CALLBACK(Shared::onDataChannel), _shared));
    _pipelineHandler = connectShared(_pipeline, "deep-element-added", G_CALLBACK(Shared::onDeepElementAdded), _shared);
    GstBus *bus = gst_element_get_bus(_pipeline);
    gst_bus_set_sync_handler(bus, Shared::onBusMessage, new std::shared_ptr<Shared>(_shared),
                             [](gpointer data) { delete static_cast<std::shared_ptr<Shared> *>(data); });
    gst_object_unref(bus);

    // A throwing constructor gets no destructor call, so what was built is undone right here:
    // reporting first, then the pipeline, which must be in the null state before its last
    // reference goes.
    if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        _stopReporting();
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        gst_object_unref(std::exchange(_pipeline, nullptr));
        throw RtcException(QStringLiteral("webrtcbin did not start"));
    }
}

RtcPeerConnection::~RtcPeerConnection()
{
    // After a close() the pipeline pointer is already null and little is left to do. Otherwise the
    // same steps run here, but a destructor cannot await, so the teardown is left to finish by
    // itself.
    _stopReporting();
    _releaseSendOnlyTracks();
    if (GstElement *pipeline = std::exchange(_pipeline, nullptr)) {
        releaseDataChannelWriters(pipeline);
        auto teardown = tearDownPipeline(pipeline, QStringLiteral("peer-connection"));
        Q_UNUSED(teardown);
    }
}

void RtcPeerConnection::_requireOpen() const
{
    if (_closed) {
        throw RtcException(QStringLiteral("Peer connection closed"));
    }
}

void RtcPeerConnection::setEchoReference(std::shared_ptr<EchoReference> reference)
{
    // Receive branches pick the new reference up at their next buffer (see feedPlayedAudio); until
    // then they hold the old one. Null ends the feeding.
    _shared->setEchoReference(std::move(reference));
}

// For each track, the stream's RTP packets go through a consumer into an appsrc, whose pad feeds a
// requested sink pad of webrtcbin. The transceiver sends and receives, so the same section can
// also carry the other party's media of that kind.
void RtcPeerConnection::addStream(const std::shared_ptr<LocalMediaStream> &stream)
{
    _requireOpen();
    for (const auto &track : stream->tracks()) {
        const RtcMediaKind kind = track->kind();
        GstCaps *caps = rtpCapsOf(kind);
        GstElement *source = GstSupport::makeElement("appsrc");
        // At most a second of packets waits for the connection (webrtcbin holds them until DTLS is
        // up); older ones go first.
        g_object_set(source, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", TRUE, "caps", caps, "max-time",
                     guint64(GST_SECOND), nullptr);
        gst_util_set_object_arg(G_OBJECT(source), "leaky-type", "downstream");
        gst_bin_add(GST_BIN(_pipeline), source);
        GstPad *sinkPad = gst_element_request_pad_simple(_webrtc, "sink_%u");
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        g_object_get(sinkPad, "transceiver", &transceiver, nullptr);
        // Fixed codec preferences let the offer be made before the first packet brings caps.
        g_object_set(transceiver, "codec-preferences", caps, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV,
                     nullptr);
        gst_object_unref(transceiver);
        GstPad *sourcePad = gst_element_get_static_pad(source, "src");
        gst_pad_link(sourcePad, sinkPad);
        if (kind == RtcMediaKind::video) {
            // A receiver's loss report comes back as a request for a key frame.
            gst_pad_add_probe(
                sourcePad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM,
                [](GstPad *, GstPadProbeInfo *info, gpointer data) {
                    // Such events run upstream, from webrtcbin towards the source of the packets.
                    // The weak pointer keeps the probe from holding the capture open; once the
                    // stream is gone the request is dropped.
                    if (gst_video_event_is_force_key_unit(GST_PAD_PROBE_INFO_EVENT(info))) {
                        if (auto local = static_cast<std::weak_ptr<LocalMediaStream> *>(data)->lock()) {
                            local->requestKeyFrame();
                        }
                    }
                    return GST_PAD_PROBE_OK;
                },
                new std::weak_ptr<LocalMediaStream>(stream),
                [](gpointer data) { delete static_cast<std::weak_ptr<LocalMediaStream> *>(data); });
        }
        gst_object_unref(sourcePad);
        gst_object_unref(sinkPad);
        gst_caps_unref(caps);
        gst_element_sync_state_with_parent(source);
        // Noted so that _ensureTransceiver adds no second, receive-only section for this kind.
        _transceiverKinds.insert(kind);
        // This reference belongs to the consumer below, which may push packets whatever the
        // pipeline does with the element.
        gst_object_ref(source);
        _rtpConsumers.push_back(stream->addRtpConsumer(kind, [source](GstBuffer *buffer) {
            // A copy of our own: the timestamps belong to the capture pipeline's clock.
            GstBuffer *copy = gst_buffer_copy(buffer);
            // With no timestamps left, the appsrc (do-timestamp) stamps the packet with this
            // pipeline's clock. The push takes over the copy, so it is not released here.
            GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
            GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
            gst_app_src_push_buffer(GST_APP_SRC(source), copy);
        }));
        // Gives back the reference taken above when _stopReporting clears the list.
        _rtpConsumers.push_back(Subscription([source] { gst_object_unref(source); }));
    }
    _localStreams.push_back(stream);
}

void RtcPeerConnection::addReceiveOnly(RtcMediaKind kind)
{
    _requireOpen();
    _ensureTransceiver(kind);
}

void RtcPeerConnection::_ensureTransceiver(RtcMediaKind kind)
{
    // At most one transceiver of a kind comes from here. Repeated calls, and calls after addStream
    // with that kind, change nothing, so each createOffer may ask again.
    if (_transceiverKinds.count(kind)) {
        return;
    }
    GstCaps *caps = rtpCapsOf(kind);
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_signal_emit_by_name(_webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps,
                          &transceiver);
    if (transceiver) {
        gst_object_unref(transceiver);
    }
    gst_caps_unref(caps);
    _transceiverKinds.insert(kind);
}

std::shared_ptr<RtcDataChannel> RtcPeerConnection::createDataChannel(const QString &label, const QString &protocol)
{
    _requireOpen();
    GstWebRTCDataChannel *channel = nullptr;
    GstStructure *options = nullptr;
    if (!protocol.isEmpty()) {
        options = gst_structure_new("data-channel-options", "protocol", G_TYPE_STRING, protocol.toUtf8().constData(),
                                    nullptr);
    }
    g_signal_emit_by_name(_webrtc, "create-data-channel", label.toUtf8().constData(), options, &channel);
    if (options) {
        gst_structure_free(options);
    }
    if (!channel) {
        throw RtcException(QStringLiteral("webrtcbin refused the data channel ") + label);
    }
    auto wrapped = std::make_shared<RtcDataChannel>(channel, _webrtc);
    gst_object_unref(channel);
    return wrapped;
}

// Puts a source element behind a send-only transceiver and waits until its caps have reached
// webrtcbin, so that an offer made afterwards includes the track. Takes over the source. Its kind
// is not noted in _transceiverKinds, so receiving media of that kind still gets a section of its
// own.
QCoro::Task<quint64> RtcPeerConnection::addSendOnlyTrack(GstElement *source, std::chrono::milliseconds limit)
{
    if (_closed) {
        // Sinking the floating reference and dropping it frees an element nobody else holds;
        // _requireOpen then throws.
        gst_object_unref(gst_object_ref_sink(source));
        _requireOpen();
    }
    gst_bin_add(GST_BIN(_pipeline), source);
    GstPad *sinkPad = gst_element_request_pad_simple(_webrtc, "sink_%u");
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(sinkPad, "transceiver", &transceiver, nullptr);
    g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, nullptr);

    // The track's caps at webrtcbin's pad: an offer made from then on has the track's section and
    // names its SSRC (see waitForCaps). webrtcbin holds back the packets themselves until the track
    // is negotiated.
    Completer<bool> flowing;
    // Installed before the source is linked and started, or its first caps could pass unseen.
    waitForCaps(sinkPad, _relay, flowing);
    GstPad *sourcePad = gst_element_get_static_pad(source, "src");
    const bool linked = sourcePad && gst_pad_link(sourcePad, sinkPad) == GST_PAD_LINK_OK;
    if (sourcePad) {
        gst_object_unref(sourcePad);
    }
    const quint64 id = _nextSendOnlyTrack++;
    // Entered before the link is checked, so that removeSendOnlyTrack can undo a failure the same
    // way as a normal end. The entry holds a reference to the source, the pad and the transceiver.
    _sendOnlyTracks.emplace(id, SendOnlyTrack{GST_ELEMENT(gst_object_ref(source)), sinkPad, transceiver});
    if (!linked) {
        removeSendOnlyTrack(id);
        throw RtcException(QStringLiteral("Cannot link the track's source"));
    }
    gst_element_sync_state_with_parent(source);

    // Three things can end the wait: the segment after the caps gives true, the limit gives false,
    // and a close gives false through _pendingFailures.
    const auto timeout = Clock::instance().schedule(limit, [flowing]() mutable { flowing.complete(false); });
    const quint64 pending = _nextPending++;
    _pendingFailures.emplace(pending, [flowing]() mutable { flowing.complete(false); });
    // The connection may be deleted while this coroutine is suspended. self is tested first,
    // before any member is read; closing releases the track by itself.
    QPointer<RtcPeerConnection> self(this);
    const bool arrived = co_await flowing;
    if (!self || _closed) {
        throw RtcException(QStringLiteral("Peer connection closed"));
    }
    _pendingFailures.erase(pending);
    if (!arrived) {
        removeSendOnlyTrack(id);
        throw RtcException(QStringLiteral("The track's source gave no media"));
    }
    co_return id;
}

void RtcPeerConnection::removeSendOnlyTrack(quint64 id)
{
    // An id that is unknown or already removed does nothing.
    const auto found = _sendOnlyTracks.find(id);
    if (found == _sendOnlyTracks.end()) {
        return;
    }
    const SendOnlyTrack track = found->second;
    _sendOnlyTracks.erase(found);
    if (!_closed) {
        // Inactive, the next offer says so. Released first, the pad flushes, so that a source
        // thread that webrtcbin holds back (or that is pushing) lets go before the source stops.
        g_object_set(track.transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE, nullptr);
        // Locked, the source no longer follows the pipeline's state, so the pipeline cannot start
        // it again between here and its removal.
        gst_element_set_locked_state(track.source, TRUE);
        gst_element_release_request_pad(_webrtc, track.sinkPad);
        gst_element_set_state(track.source, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(_pipeline), track.source);
    }
    gst_object_unref(track.sinkPad);
    gst_object_unref(track.transceiver);
    gst_object_unref(track.source);
}

void RtcPeerConnection::_releaseSendOnlyTracks()
{
    // The pipeline's teardown stops them; only the references are let go.
    for (const auto &[id, track] : std::exchange(_sendOnlyTracks, {})) {
        gst_object_unref(track.sinkPad);
        gst_object_unref(track.transceiver);
        gst_object_unref(track.source);
    }
}

// Starts a promise-based operation of webrtcbin and waits for its result. emit hands webrtcbin the
// promise; when it settles, read turns the reply into a T on the thread that settled it, and the
// relay completes done on the owner's thread, where the caller goes on. Errors from webrtcbin,
// from read and from closing all arrive as an exception.
template<typename T>
QCoro::Task<T> RtcPeerConnection::_awaitPromise(std::function<void(void *promise)> emit,
                                                std::function<T(const void *reply)> read)
{
    _requireOpen();
    Completer<T> done;
    const quint64 id = _nextPending++;
    // A closed relay no longer delivers the reply, so without this entry an operation under way at
    // closing would wait for ever.
    _pendingFailures.emplace(
        id, [done]() mutable { done.completeError(RtcException(QStringLiteral("Peer connection closed"))); });

    struct Waiting
    {
        std::shared_ptr<OwnerThreadRelay> relay;
        Completer<T> done;
        std::function<T(const void *)> read;
    };
    auto *waiting = new Waiting{_relay, done, std::move(read)};
    GstPromise *promise = gst_promise_new_with_change_func(
        [](GstPromise *promise, gpointer data) {
            auto *w = static_cast<Waiting *>(data);
            std::exception_ptr error;
            std::optional<T> value;
            if (const auto failure = promiseError(promise)) {
                error = std::make_exception_ptr(RtcException(*failure));
            } else {
                // read may throw, and the exception cannot pass through C code; it is stored and
                // rethrown at the caller's co_await.
                try {
                    value.emplace(w->read(gst_promise_get_reply(promise)));
                } catch (...) {
                    error = std::current_exception();
                }
            }
            // Everything is captured by value, since waiting may be gone when the owner's thread
            // gets here.
            w->relay->post([done = w->done, error, value]() mutable {
                if (error) {
                    done.completeError(error);
                } else {
                    done.complete(std::move(*value));
                }
            });
        },
        waiting, [](gpointer data) { delete static_cast<Waiting *>(data); });
    emit(promise);
    // webrtcbin holds a reference of its own until it has answered.
    gst_promise_unref(promise);

    QPointer<RtcPeerConnection> self(this);
    try {
        T result = co_await done;
        if (!self) {
            // Destroyed meanwhile: the caller must not go on to touch it.
            throw RtcException(QStringLiteral("Peer connection closed"));
        }
        _pendingFailures.erase(id);
        co_return result;
    } catch (...) {
        if (self) {
            _pendingFailures.erase(id);
        }
        throw;
    }
}

QCoro::Task<RtcSessionDescription> RtcPeerConnection::createOffer(RtcOfferOptions options)
{
    _requireOpen();
    // Transceivers come first: the offer describes only the ones that exist when it is made.
    if (options.offerToReceiveAudio) {
        _ensureTransceiver(RtcMediaKind::audio);
    }
    if (options.offerToReceiveVideo) {
        _ensureTransceiver(RtcMediaKind::video);
    }
    // lint: trivial captures (raw pointers only): a second destruction of these lambdas does nothing.
    co_return co_await _awaitPromise<RtcSessionDescription>(
        [this](void *promise) {
            g_signal_emit_by_name(_webrtc, "create-offer", nullptr, static_cast<GstPromise *>(promise));
        },
        [](const void *reply) {
            return descriptionFromReply(static_cast<const GstStructure *>(reply), "offer", RtcSdpType::offer);
        });
}

// An answer needs the remote offer applied first, since webrtcbin answers the description it
// holds. The text returned may differ from webrtcbin's own in the sections listed in
// _inactiveRemoteMids; setLocalDescription reverses that.
QCoro::Task<RtcSessionDescription> RtcPeerConnection::createAnswer()
{
    // lint: trivial captures (raw pointers only): a second destruction of these lambdas does nothing.
    RtcSessionDescription answer = co_await _awaitPromise<RtcSessionDescription>(
        [this](void *promise) {
            g_signal_emit_by_name(_webrtc, "create-answer", nullptr, static_cast<GstPromise *>(promise));
        },
        [](const void *reply) {
            return descriptionFromReply(static_cast<const GstStructure *>(reply), "answer", RtcSdpType::answer);
        });
    // The sections the offer made inactive were applied as send-only: the other side hears them inactive.
    answer.sdp = SdpMediaDirections::rewrite(answer.sdp, _inactiveRemoteMids, QStringLiteral("recvonly"),
                                             QStringLiteral("inactive"));
    co_return answer;
}

QCoro::Task<> RtcPeerConnection::setLocalDescription(RtcSessionDescription description)
{
    requireSdp(description.sdp);
    _requireOpen();
    if (description.type == RtcSdpType::answer) {
        // webrtcbin applies the answer it made itself (see createAnswer).
        description.sdp = SdpMediaDirections::rewrite(description.sdp, _inactiveRemoteMids, QStringLiteral("inactive"),
                                                      QStringLiteral("recvonly"));
    }
    // Owned here until the lambda below has handed it to webrtcbin, which makes a copy, and freed
    // it.
    GstWebRTCSessionDescription *gstDescription = toGst(description);
    // lint: trivial captures (raw pointers only): a second destruction of these lambdas does nothing.
    co_await _awaitPromise<bool>(
        [this, gstDescription](void *promise) {
            g_signal_emit_by_name(_webrtc, "set-local-description", gstDescription, static_cast<GstPromise *>(promise));
            gst_webrtc_session_description_free(gstDescription);
        },
        [](const void *) { return true; });
    // Set only once webrtcbin accepted the description; _onLocalCandidate looks up a candidate's
    // section name here.
    _localMids = SdpMediaDirections::mids(description.sdp);
}

QCoro::Task<> RtcPeerConnection::setRemoteDescription(RtcSessionDescription description)
{
    requireSdp(description.sdp);
    _requireOpen();
    RtcSessionDescription applied = description;
    if (description.type == RtcSdpType::offer) {
        // An inactive section would stop every stream of the bundle: it is received as a silent send-only one.
        _inactiveRemoteMids = SdpMediaDirections::midsWith(description.sdp, QStringLiteral("inactive"));
        // Say the offer has section "1" inactive. webrtcbin is given it as sendonly and answers
        // recvonly; createAnswer tells the other side inactive; setLocalDescription turns that
        // back into recvonly, the answer webrtcbin knows.
        applied.sdp = SdpMediaDirections::rewrite(description.sdp, _inactiveRemoteMids, QStringLiteral("inactive"),
                                                  QStringLiteral("sendonly"));
    }
    GstWebRTCSessionDescription *gstDescription = toGst(applied);
    // lint: trivial captures (raw pointers only): a second destruction of these lambdas does nothing.
    co_await _awaitPromise<bool>(
        [this, gstDescription](void *promise) {
            g_signal_emit_by_name(_webrtc, "set-remote-description", gstDescription,
                                  static_cast<GstPromise *>(promise));
            gst_webrtc_session_description_free(gstDescription);
        },
        [](const void *) { return true; });
    _remoteMids = SdpMediaDirections::mids(description.sdp);
    // Keeps the text as the other side sent it, not the rewritten one webrtcbin was given.
    _remoteDescription = description;
}

QCoro::Task<> RtcPeerConnection::addIceCandidate(RtcIceCandidate candidate)
{
    const QString text = requireCandidate(candidate.candidate);
    _requireOpen();
    // The index wins when there is one; otherwise the section's name is looked up. With names
    // "audio" and "video", "video" gives 1. An unknown name gives -1 and ends, like a candidate
    // with neither, at section 0.
    int mline = candidate.sdpMLineIndex.value_or(-1);
    if (mline < 0 && candidate.sdpMid) {
        mline = int(_remoteMids.indexOf(*candidate.sdpMid));
    }
    g_signal_emit_by_name(_webrtc, "add-ice-candidate", guint(std::max(mline, 0)), text.toUtf8().constData());
    co_return;
}

QCoro::Task<QList<RtcStatsReport>> RtcPeerConnection::getStats()
{
    // lint: trivial captures (raw pointers only): a second destruction of these lambdas does nothing.
    auto reports = co_await _awaitPromise<QList<RtcStatsReport>>(
        [this](void *promise) {
            g_signal_emit_by_name(_webrtc, "get-stats", nullptr, static_cast<GstPromise *>(promise));
        },
        [](const void *reply) { return RtcStatsMapper::fromWebrtcbin(static_cast<const GstStructure *>(reply)); });
    co_return RtcStatsMapper::completed(std::move(reports), _turnUrls);
}

QCoro::Task<> RtcPeerConnection::close()
{
    // A second call returns at once, without waiting for a teardown the first one may still have
    // under way.
    if (_closed) {
        co_return;
    }
    _stopReporting();
    _releaseSendOnlyTracks();
    // Taken out of the member, so the destructor finds nothing to tear down, and no member is read
    // after the await: the connection may be deleted in the meantime.
    if (GstElement *pipeline = std::exchange(_pipeline, nullptr)) {
        releaseDataChannelWriters(pipeline);
        co_await tearDownPipeline(pipeline, QStringLiteral("peer-connection"));
    }
}

// Cuts the paths from GStreamer to the owner, once; later calls return at once. Must run while the
// pipeline still holds webrtcbin, because the handlers are disconnected from it. _closed is set
// first so that code woken by the failures at the end already sees a closed connection.
void RtcPeerConnection::_stopReporting()
{
    if (_closed) {
        return;
    }
    _closed = true;
    _relay->close();
    _watchdog.stop();
    for (const gulong handler : std::exchange(_webrtcHandlers, {})) {
        g_signal_handler_disconnect(_webrtc, handler);
    }
    if (_pipeline && _pipelineHandler) {
        g_signal_handler_disconnect(_pipeline, std::exchange(_pipelineHandler, 0));
    }
    _rtpConsumers.clear();
    // The map is emptied before the entries run: a coroutine that wakes up may erase its own
    // entry, which would upset a loop over the member itself.
    for (auto &[id, fail] : std::exchange(_pendingFailures, {})) {
        fail();
    }
}

RtcPeerConnectionState RtcPeerConnection::connectionState() const
{
    if (_closed) {
        return RtcPeerConnectionState::closed;
    }
    // webrtcbin may still say connected when the watchdog finds the peer silent. Only that state
    // is overruled, so that a failed one still shows.
    if (_watchdog.isStalled() && _connectionState == RtcPeerConnectionState::connected) {
        return RtcPeerConnectionState::disconnected;
    }
    return _connectionState;
}

RtcIceConnectionState RtcPeerConnection::iceConnectionState() const
{
    if (_closed) {
        return RtcIceConnectionState::closed;
    }
    if (_watchdog.isStalled()
        && (_iceConnectionState == RtcIceConnectionState::connected
            || _iceConnectionState == RtcIceConnectionState::completed)) {
        return RtcIceConnectionState::disconnected;
    }
    return _iceConnectionState;
}

void RtcPeerConnection::_onLocalCandidate(unsigned mlineIndex, const QString &candidate)
{
    RtcIceCandidate local{candidate, std::nullopt, int(mlineIndex)};
    // With names "audio" and "video", index 1 gets "video" and index 2 no name. Before the first
    // local description has been applied the list is empty and only the index is sent along.
    if (int(mlineIndex) < _localMids.size() && !_localMids[mlineIndex].isEmpty()) {
        local.sdpMid = _localMids[mlineIndex];
    }
    Q_EMIT iceCandidate(local);
}

void RtcPeerConnection::_onConnectionState(RtcPeerConnectionState state)
{
    _connectionState = state;
    if (state == RtcPeerConnectionState::connected) {
        // The watchdog runs only while connected; each other state stops it below.
        _watchdog.watch();
        // What the encoder sent before the connection was up never arrived: start the receiver anew.
        for (const auto &weak : _localStreams) {
            if (auto stream = weak.lock()) {
                stream->requestKeyFrame();
            }
        }
    } else {
        _watchdog.stop();
    }
    Q_EMIT connectionStateChanged();
}

void RtcPeerConnection::_onIceConnectionState(RtcIceConnectionState state)
{
    _iceConnectionState = state;
    Q_EMIT iceConnectionStateChanged();
}

void RtcPeerConnection::_onRemoteTrack(RtcMediaKind kind, std::shared_ptr<VideoFrameSource> frames)
{
    if (!_remoteStream) {
        _remoteStream = std::make_shared<RtcMediaStream>(_options.remoteStreamId);
    }
    // Counted before the new track is added. With stream id "remote" the first audio track is
    // named "remote-audio", the second "remote-audio-2".
    const qsizetype sameKind =
        (kind == RtcMediaKind::audio ? _remoteStream->audioTracks() : _remoteStream->videoTracks()).size();
    const QString trackId = _options.remoteStreamId + QLatin1Char('-') + rtcMediaKindName(kind)
        + (sameKind ? QLatin1Char('-') + QString::number(sameKind + 1) : QString());
    auto track = std::make_shared<RtcMediaTrack>(trackId, kind, std::move(frames));
    _remoteStream->addTrack(track);
    // Written with this-> because the local variable track hides the signal of that name.
    Q_EMIT this->track(RtcTrackEvent{track, {_remoteStream}});
}

void RtcPeerConnection::_onStall(bool stalled)
{
    qCInfo(logCall).noquote() << logLine(stalled ? QStringLiteral("peerSilent") : QStringLiteral("peerHeardAgain"));
    // The stored states stay as they are; both getters take the stall into account, so listeners
    // of either signal have to ask again.
    Q_EMIT connectionStateChanged();
    Q_EMIT iceConnectionStateChanged();
}
