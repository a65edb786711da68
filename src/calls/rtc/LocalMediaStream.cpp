/*
 * Captures a microphone, a camera or both in one GStreamer pipeline and hands the encoded RTP
 * packets to registered consumers. Each source gets a branch that ends in an appsink, whose
 * callback passes packets to Pipeline::deliver on a streaming thread; the camera branch can also
 * feed a preview. The stream, its tracks, the callbacks and the start-up worker share one Pipeline
 * object. start builds the branches, then waits off the event loop for the first packets. The
 * pipeline element is taken out of the shared state once, by dispose or else by the destructor,
 * and torn down.
 */
#include "calls/rtc/LocalMediaStream.h"

#include "calls/rtc/EchoReference.h"
#include "calls/rtc/GstChain.h"
#include "calls/rtc/GstSupport.h"
#include "calls/rtc/OffLoopWork.h"
#include "calls/rtc/PipelineTeardown.h"
#include "calls/rtc/RtcException.h"
#include "calls/rtc/VideoFrameSource.h"
#include "platform/Log.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <QUuid>

#include <atomic>

namespace {

// Both payload types are repeated as text in rtpCaps; a change here has to be made there too, or
// the caps no longer describe the packets.
constexpr int opusPayloadType = 96;
constexpr int vp8PayloadType = 97;
constexpr auto startLimit = std::chrono::milliseconds(5000);

QString newTrackId(RtcMediaKind kind)
{
    return rtcMediaKindName(kind) + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// How a failing source is named in error texts; the call engine classifies failures by these words.
QString deviceWords(RtcMediaKind kind)
{
    return kind == RtcMediaKind::audio ? QStringLiteral("microphone (audio)") : QStringLiteral("camera (video)");
}

QString describeSourceError(RtcMediaKind kind, const GError *error, const QString &debug)
{
    const QString text = GstSupport::errorText(error);
    // A refusal is recognised by its error code or by the words in the message or debug text, in
    // upper or lower case, for sources that report it under another code.
    const bool refused =
        (error && error->domain == GST_RESOURCE_ERROR && error->code == GST_RESOURCE_ERROR_NOT_AUTHORIZED)
        || text.contains(QLatin1String("Permission denied"), Qt::CaseInsensitive)
        || debug.contains(QLatin1String("Permission denied"), Qt::CaseInsensitive);
    return deviceWords(kind)
        + (refused ? QStringLiteral(" permission denied: ") : QStringLiteral(" device not found or not usable: "))
        + text;
}

// 1280x720 at 15 frames gives 1280 * 720 * 15 * 7 / 100 = 967,680 bit/s; 320x240 at 15 gives
// 80,640 and is raised to the floor of 150,000. The product is computed in 64 bits because
// 3840x2160 at 60 frames times 7 exceeds an int.
int vp8Bitrate(const LocalMediaStream::VideoFormat &format)
{
    // About 0.07 bits per pixel and frame: 1 Mbit/s for 720p at 15 frames a second.
    return std::max(150'000, int(qint64(format.width) * format.height * format.frameRate * 7 / 100));
}

} // namespace

// State shared by the stream, its tracks, the appsink callbacks and the start-up worker. The mutex
// guards consumers and nextId; the flags that cross threads are atomic. The element pointers are
// set while the branches are built, before the pipeline starts.
struct LocalMediaStream::Pipeline
{
    struct Consumer
    {
        RtcMediaKind kind;
        // Held by shared pointer so that deliver can keep the function alive while calling it,
        // even if its subscription ends meanwhile.
        std::shared_ptr<std::function<void(GstBuffer *)>> push;
    };

    // Releases the five element references taken while building. The pipeline element is not among
    // them: whoever exchanges it for null passes it to the teardown.
    ~Pipeline()
    {
        for (GstElement *element : {audioSource, videoSource, volume, valve, videoEncoder}) {
            if (element) {
                gst_object_unref(element);
            }
        }
    }

    // Runs on a GStreamer streaming thread, once per packet. The matching functions are collected
    // under the lock and called after it is released, so a consumer may add or remove consumers
    // from inside its call. In return, a consumer can still get a packet just after its
    // subscription ended. The buffer is borrowed from the sample: a consumer that keeps it needs
    // its own reference. The flowing flag is set even without consumers, since startAndAwaitFlow
    // waits for it.
    void deliver(RtcMediaKind kind, GstBuffer *buffer)
    {
        std::vector<std::shared_ptr<std::function<void(GstBuffer *)>>> targets;
        {
            const std::lock_guard lock(mutex);
            for (const auto &[id, consumer] : consumers) {
                if (consumer.kind == kind) {
                    targets.push_back(consumer.push);
                }
            }
        }
        for (const auto &push : targets) {
            (*push)(buffer);
        }
        (kind == RtcMediaKind::audio ? audioFlowing : videoFlowing).store(true);
    }

    // References of their own, so that they stay valid after the pipeline is torn down.
    GstElement *audioSource = nullptr;
    GstElement *videoSource = nullptr;
    GstElement *volume = nullptr;
    GstElement *valve = nullptr;
    GstElement *videoEncoder = nullptr;
    // The bitrate computed from the video format; setVideoBitrate returns to it when given no
    // value.
    int defaultVideoBitrate = 0;
    std::shared_ptr<VideoFrameSource> preview;
    std::shared_ptr<EchoReference> echoReference;
    std::mutex mutex;
    std::map<quint64, Consumer> consumers;
    quint64 nextId = 1;
    std::atomic<bool> audioFlowing{false};
    std::atomic<bool> videoFlowing{false};
    // Set by stopTracks and not cleared again; from then on no track can be switched back on.
    std::atomic<bool> stopped{false};
    GstElement *element = nullptr; // the pipeline; owned by the stream, handed to the teardown
};

namespace {

using Shared = std::shared_ptr<LocalMediaStream::Pipeline>;

// The sink owns a heap copy of the shared pointer, deleted by its destroy callback, so the
// Pipeline outlives the last sample callback even when the stream object is already gone.
void attachAppSink(GstElement *sink, const Shared &shared, GstFlowReturn (*onSample)(GstAppSink *, gpointer))
{
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new Shared(shared),
                               [](gpointer data) { delete static_cast<Shared *>(data); });
}

// The kind is a template argument because the C callback has just one data pointer, which carries
// the shared state. The pulled sample belongs to this function and is null once the sink has ended
// or stopped.
template<RtcMediaKind kind>
GstFlowReturn onRtpSample(GstAppSink *sink, gpointer data)
{
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (sample) {
        (*static_cast<Shared *>(data))->deliver(kind, gst_sample_get_buffer(sample));
        gst_sample_unref(sample);
    }
    return GST_FLOW_OK;
}

// Attached when a preview was asked for; start creates the preview object before it builds this
// branch.
GstFlowReturn onPreviewSample(GstAppSink *sink, gpointer data)
{
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (sample) {
        (*static_cast<Shared *>(data))->preview->deliverSample(sample);
        gst_sample_unref(sample);
    }
    return GST_FLOW_OK;
}

GstElement *rtpSink(const Shared &shared, GstFlowReturn (*onSample)(GstAppSink *, gpointer))
{
    GstElement *sink = GstSupport::makeElement("appsink");
    // Packets leave at once instead of at their clock time, and the state change does not wait for
    // a first buffer. With 64 packets waiting the oldest is dropped, so a slow consumer does not
    // block the encoder.
    g_object_set(sink, "sync", FALSE, "async", FALSE, "max-buffers", 64u, "drop", TRUE, nullptr);
    attachAppSink(sink, shared, onSample);
    return sink;
}

void buildAudioBranch(GstBin *bin, const Shared &shared, const LocalMediaStream::Sources &sources)
{
    GstElement *processing = nullptr;
    // One element does all three jobs; it is left out when none is wanted. Echo cancellation is
    // part of this condition, so the block below can rely on the element being there.
    if (sources.noiseSuppression || sources.autoGainControl || sources.echoCancellation) {
        processing = GstSupport::makeElement("webrtcdsp");
        g_object_set(processing, "echo-cancel", gboolean(sources.echoCancellation), "noise-suppression",
                     gboolean(sources.noiseSuppression), "gain-control", gboolean(sources.autoGainControl), nullptr);
    }
    if (sources.echoCancellation) {
        shared->echoReference = EchoReference::build(bin);
        // The played sound reaches the probe from the pipeline that plays it, its echo the microphone
        // through the devices and the room: the canceller finds the delay between them itself.
        g_object_set(processing, "probe", shared->echoReference->probeName().toUtf8().constData(), "delay-agnostic",
                     TRUE, "extended-filter", TRUE, nullptr);
    }
    GstElement *volume = GstSupport::makeElement("volume");
    GstElement *encoder = GstSupport::makeElement("opusenc");
    // 20 ms at 32,000 bit/s is about 80 bytes of sound per packet, 50 packets a second.
    g_object_set(encoder, "bitrate", 32000, "frame-size", 20, nullptr);
    gst_util_set_object_arg(G_OBJECT(encoder), "audio-type", "voice");
    GstElement *payloader = GstSupport::makeElement("rtpopuspay");
    g_object_set(payloader, "pt", guint(opusPayloadType), "mtu", 1200u, nullptr);
    // The extra reference lets a track mute the microphone through this element. It sits before
    // the encoder, so a muted track goes on sending packets, of silence.
    shared->volume = GST_ELEMENT(gst_object_ref(volume));
    GstElement *format = parseElement("capsfilter caps=audio/x-raw,rate=48000,channels=1");
    if (processing) {
        addChain(bin,
                 {sources.audio, GstSupport::makeElement("audioconvert"), GstSupport::makeElement("audioresample"),
                  format, processing, volume, GstSupport::makeElement("audioconvert"), encoder, payloader,
                  rtpSink(shared, onRtpSample<RtcMediaKind::audio>)});
    } else {
        addChain(bin,
                 {sources.audio, GstSupport::makeElement("audioconvert"), GstSupport::makeElement("audioresample"),
                  format, volume, encoder, payloader, rtpSink(shared, onRtpSample<RtcMediaKind::audio>)});
    }
}

void buildVideoBranch(GstBin *bin, const Shared &shared, const LocalMediaStream::Sources &sources)
{
    const auto &format = sources.videoFormat;
    const QByteArray rawCaps =
        QStringLiteral("capsfilter caps=video/x-raw,width=%1,height=%2,framerate=%3/1,pixel-aspect-ratio=1/1")
            .arg(format.width)
            .arg(format.height)
            .arg(format.frameRate)
            .toUtf8();
    // The tee ends the common part: converted, scaled and rate-adjusted raw frames, which the
    // sending branch and the preview each take from here.
    GstElement *tee = GstSupport::makeElement("tee");
    addChain(bin,
             {sources.video, GstSupport::makeElement("videoconvert"), GstSupport::makeElement("videoscale"),
              GstSupport::makeElement("videorate"), parseElement(rawCaps.constData()), tee});

    shared->defaultVideoBitrate = vp8Bitrate(format);
    GstElement *valve = GstSupport::makeElement("valve");
    // The key frame distance is counted in frames: frameRate * 4 means one at least every four
    // seconds, 60 frames at 15 a second.
    GstElement *encoder = GstSupport::makeElement("vp8enc");
    // Real-time encoding without look-ahead: every frame leaves the encoder as it comes in.
    g_object_set(encoder, "deadline", gint64(1), "lag-in-frames", 0, "cpu-used", 8, "threads", 2, "target-bitrate",
                 shared->defaultVideoBitrate, "keyframe-max-dist", format.frameRate * 4, nullptr);
    gst_util_set_object_arg(G_OBJECT(encoder), "end-usage", "cbr");
    gst_util_set_object_arg(G_OBJECT(encoder), "error-resilient", "default");
    GstElement *payloader = GstSupport::makeElement("rtpvp8pay");
    // Packets of at most 1200 bytes leave room for the headers added below RTP within the usual
    // 1500-byte Ethernet frame, so they are not fragmented.
    g_object_set(payloader, "pt", guint(vp8PayloadType), "mtu", 1200u, nullptr);
    gst_util_set_object_arg(G_OBJECT(payloader), "picture-id-mode", "15-bit");
    // A busy machine encodes slower than frames come in: drop the oldest raw frames instead of
    // sending ever older pictures.
    GstElement *sendQueue = GstSupport::makeElement("queue");
    // Zero switches the byte and time limits off, so two frames is the whole limit whatever their
    // size, about 133 ms at 15 frames a second.
    g_object_set(sendQueue, "max-size-buffers", 2u, "max-size-bytes", 0u, "max-size-time", guint64(0), nullptr);
    gst_util_set_object_arg(G_OBJECT(sendQueue), "leaky", "downstream");
    // The valve stands before the encoder, so a disabled camera costs no encoding and, unlike a
    // muted microphone, sends no packets.
    addChain(bin, {sendQueue, valve, encoder, payloader, rtpSink(shared, onRtpSample<RtcMediaKind::video>)});
    shared->valve = GST_ELEMENT(gst_object_ref(valve));
    shared->videoEncoder = GST_ELEMENT(gst_object_ref(encoder));
    std::vector<GstElement *> branches{sendQueue};

    // The preview leaves the tee ahead of the valve, so the local picture goes on while the video
    // track is disabled. Its own leaky queue keeps a slow preview from holding up the sending
    // branch.
    if (sources.videoPreview) {
        GstElement *previewQueue = GstSupport::makeElement("queue");
        g_object_set(previewQueue, "max-size-buffers", 2u, nullptr);
        gst_util_set_object_arg(G_OBJECT(previewQueue), "leaky", "downstream");
        GstElement *previewSink = GstSupport::makeElement("appsink");
        g_object_set(previewSink, "sync", FALSE, "async", FALSE, "max-buffers", 2u, "drop", TRUE, nullptr);
        attachAppSink(previewSink, shared, onPreviewSample);
        addChain(bin,
                 {previewQueue, GstSupport::makeElement("videoconvert"),
                  parseElement("capsfilter caps=video/x-raw,format=RGBA"), previewSink});
        branches.push_back(previewQueue);
    }

    // Linked last, when each branch is complete in the bin; every link makes the tee create
    // another output pad.
    for (GstElement *branch : branches) {
        if (!gst_element_link(tee, branch)) {
            throw RtcException(QStringLiteral("Cannot link the camera's branches"));
        }
    }
}

// Which source a bus message comes from.
std::optional<RtcMediaKind> kindOf(GstMessage *message, const LocalMediaStream::Pipeline &shared)
{
    // A source may itself be a bin, whose inner elements post the errors, hence the ancestor
    // check. A source that is not in use is null and skipped.
    for (const auto &[source, kind] :
         {std::pair{shared.audioSource, RtcMediaKind::audio}, std::pair{shared.videoSource, RtcMediaKind::video}}) {
        if (source
            && (GST_MESSAGE_SRC(message) == GST_OBJECT(source)
                || gst_object_has_as_ancestor(GST_MESSAGE_SRC(message), GST_OBJECT(source)))) {
            return kind;
        }
    }
    // An error from elsewhere, such as an encoder, belongs to no device and is reported by its
    // plain text.
    return std::nullopt;
}

// Runs off the event loop: starts the pipeline and waits until every source delivers or one fails.
// The failure's text, or nothing.
std::optional<QString> startAndAwaitFlow(const Shared &shared)
{
    GstBus *bus = gst_element_get_bus(shared->element);
    // Builds the text before freeing the parsed error it reads from. The message stays the
    // caller's to release.
    const auto failure = [&](GstMessage *message) {
        GError *error = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        const QString debugText = QString::fromUtf8(debug ? debug : "");
        const auto kind = kindOf(message, *shared);
        QString text = kind ? describeSourceError(*kind, error, debugText) : GstSupport::errorText(error);
        g_clear_error(&error);
        g_free(debug);
        return text;
    };
    std::optional<QString> result;
    if (gst_element_set_state(shared->element, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // An element that refuses to start has normally posted its reason by now, so the bus is
        // read without waiting; the fixed text covers an empty bus.
        GstMessage *message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
        result = message ? failure(message) : QStringLiteral("Capture pipeline did not start");
        if (message) {
            gst_message_unref(message);
        }
    } else {
        // A source that was not asked for counts as flowing; otherwise an audio-only stream would
        // wait for video.
        const auto flowing = [&] {
            return (!shared->audioSource || shared->audioFlowing.load())
                && (!shared->videoSource || shared->videoFlowing.load());
        };
        // GLib's monotonic clock counts microseconds: 5000 ms becomes 5,000,000.
        const gint64 deadline = g_get_monotonic_time() + startLimit.count() * 1000;
        while (!flowing() && g_get_monotonic_time() < deadline) {
            // Each wait on the bus is at most 20 ms, so packets that begin to flow are noticed
            // about that soon, while an error ends the wait at once.
            if (GstMessage *message = gst_bus_timed_pop_filtered(bus, 20 * GST_MSECOND, GST_MESSAGE_ERROR)) {
                result = failure(message);
                gst_message_unref(message);
                break;
            }
        }
    }
    gst_object_unref(bus);
    return result;
}

// Switches its medium on and off inside the running pipeline. It shares the Pipeline, whose own
// element references keep volume and valve valid after the teardown.
class LocalTrack final : public RtcMediaTrack
{
public:
    LocalTrack(RtcMediaKind kind, Shared shared)
        : RtcMediaTrack(newTrackId(kind), kind, kind == RtcMediaKind::video ? shared->preview : nullptr),
          _shared(std::move(shared))
    {}

protected:
    void _applyEnabled(bool enabled) override
    {
        // stopped wins over enabled, so enabling a track after stopTracks leaves it silent or
        // dark.
        const bool on = enabled && !_shared->stopped.load();
        if (kind() == RtcMediaKind::audio) {
            g_object_set(_shared->volume, "mute", gboolean(!on), nullptr);
        } else {
            g_object_set(_shared->valve, "drop", gboolean(!on), nullptr);
        }
    }

private:
    Shared _shared;
};

} // namespace

QCoro::Task<std::shared_ptr<LocalMediaStream>> LocalMediaStream::start(Sources sources)
{
    GstSupport::ensureInitialized();
    auto shared = std::make_shared<Pipeline>();
    shared->element = gst_pipeline_new("local-media");
    GstBin *bin = GST_BIN(shared->element);
    // The stream is created before the branches: if building one throws, its destructor tears down
    // the half-built pipeline.
    std::shared_ptr<LocalMediaStream> stream(
        new LocalMediaStream(QStringLiteral("local-") + QUuid::createUuid().toString(QUuid::WithoutBraces), shared));
    if (sources.audio) {
        shared->audioSource = GST_ELEMENT(gst_object_ref(sources.audio));
        buildAudioBranch(bin, shared, sources);
        stream->addTrack(std::make_shared<LocalTrack>(RtcMediaKind::audio, shared));
    }
    if (sources.video) {
        if (sources.videoPreview) {
            // Has to exist before the branch and the track are made: the sink's callback delivers
            // into it, and the track's constructor passes it on.
            shared->preview = std::make_shared<VideoFrameSource>();
        }
        shared->videoSource = GST_ELEMENT(gst_object_ref(sources.video));
        buildVideoBranch(bin, shared, sources);
        stream->addTrack(std::make_shared<LocalTrack>(RtcMediaKind::video, shared));
    }
    // The closure holds its own share of the state, so the Pipeline stays alive for work that
    // outlasts the wait below.
    const std::function<std::optional<QString>()> work = [shared] { return startAndAwaitFlow(shared); };
    const auto outcome = co_await runOffEventLoop(work, startLimit + std::chrono::milliseconds(2000));
    // Two optionals are nested here: an empty outer one means the worker gave no answer within
    // 5000 + 2000 = 7000 ms, an inner value is the text of a failure, and an empty inner one lets
    // the start go on. Both failures dispose of the stream before throwing.
    if (!outcome) {
        co_await stream->dispose();
        throw RtcException(QStringLiteral("Capture did not start in time"));
    }
    if (*outcome) {
        co_await stream->dispose();
        throw RtcException(**outcome);
    }
    co_return stream;
}

LocalMediaStream::LocalMediaStream(QString id, std::shared_ptr<Pipeline> pipeline)
    : RtcMediaStream(std::move(id)), _pipeline(std::move(pipeline))
{}

LocalMediaStream::~LocalMediaStream()
{
    // The exchange leaves null behind, so after a dispose there is nothing left to do here.
    if (GstElement *element = std::exchange(_pipeline->element, nullptr)) {
        if (_pipeline->echoReference) {
            _pipeline->echoReference->stop();
        }
        // Not disposed: stop it in the background rather than block whoever lets go of it.
        auto teardown = tearDownPipeline(element, QStringLiteral("local-media"));
        Q_UNUSED(teardown);
    }
}

// The payload numbers equal the constants given to the payloaders. The clock rates are those RTP
// prescribes for the two codecs: 48000 for Opus at any sampling rate, 90000 for VP8.
QByteArray LocalMediaStream::rtpCaps(RtcMediaKind kind)
{
    return kind == RtcMediaKind::audio
        ? QByteArrayLiteral("application/x-rtp,media=audio,encoding-name=OPUS,payload=96,clock-rate=48000")
        : QByteArrayLiteral("application/x-rtp,media=video,encoding-name=VP8,payload=97,clock-rate=90000");
}

Subscription LocalMediaStream::addRtpConsumer(RtcMediaKind kind, std::function<void(GstBuffer *)> push)
{
    quint64 id = 0;
    {
        const std::lock_guard lock(_pipeline->mutex);
        id = _pipeline->nextId++;
        _pipeline->consumers.emplace(
            id, Pipeline::Consumer{kind, std::make_shared<std::function<void(GstBuffer *)>>(std::move(push))});
    }
    // A receiver that joins midway cannot decode VP8 until a key frame arrives, and the next
    // regular one may be seconds away. The request is made after the lock is released, so packets
    // delivered meanwhile are not held up by it.
    if (kind == RtcMediaKind::video) {
        requestKeyFrame();
    }
    // The weak pointer lets a subscription outlive the stream: it neither keeps the Pipeline alive
    // nor fails when it is gone.
    return Subscription([weak = std::weak_ptr<Pipeline>(_pipeline), id] {
        if (auto shared = weak.lock()) {
            const std::lock_guard lock(shared->mutex);
            shared->consumers.erase(id);
        }
    });
}

void LocalMediaStream::requestKeyFrame()
{
    if (!_pipeline->videoEncoder) {
        return;
    }
    GstPad *pad = gst_element_get_static_pad(_pipeline->videoEncoder, "src");
    // Sent to the encoder's source pad, the event enters the encoder as if it came from
    // downstream. No running time is given, so the key frame is due as soon as possible.
    gst_pad_send_event(pad, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
    gst_object_unref(pad);
}

void LocalMediaStream::setVideoBitrate(std::optional<int> bitsPerSecond)
{
    if (_pipeline->videoEncoder) {
        g_object_set(_pipeline->videoEncoder, "target-bitrate", bitsPerSecond.value_or(_pipeline->defaultVideoBitrate),
                     nullptr);
    }
}

// Zero when the stream has no video.
int LocalMediaStream::videoBitrate() const
{
    gint bitrate = 0;
    if (_pipeline->videoEncoder) {
        g_object_get(_pipeline->videoEncoder, "target-bitrate", &bitrate, nullptr);
    }
    return bitrate;
}

std::shared_ptr<EchoReference> LocalMediaStream::echoReference() const
{
    return _pipeline->echoReference;
}

void LocalMediaStream::stopTracks()
{
    // Set before the tracks are disabled, so that an enable arriving in between cannot open one
    // again. The pipeline itself runs on until it is disposed.
    _pipeline->stopped.store(true);
    for (const auto &track : tracks()) {
        track->setEnabled(false);
    }
}

QCoro::Task<> LocalMediaStream::dispose()
{
    // Taken before the first suspension: a second dispose, or the destructor, finds null and does
    // not tear the same pipeline down twice.
    if (GstElement *element = std::exchange(_pipeline->element, nullptr)) {
        if (_pipeline->echoReference) {
            _pipeline->echoReference->stop();
        }
        co_await tearDownPipeline(element, QStringLiteral("local-media"));
    }
}
