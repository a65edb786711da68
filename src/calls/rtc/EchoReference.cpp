#include "calls/rtc/EchoReference.h"

#include "calls/rtc/GstChain.h"
#include "calls/rtc/GstSupport.h"

#include <gst/app/gstappsrc.h>

#include <QUuid>

namespace {

// A mixed buffer goes to the probe at most this long after the played samples in it came: the mix
// waits for each stretch of its clock to pass, and the played sound must reach the probe before its
// echo reaches the microphone.
constexpr int mixStepSamples = 96; // 2 ms at 48 kHz
// What a feed may hold back while its pipeline is busy; older samples would be no use.
constexpr guint64 feedQueueBytes = 48000 * 2 / 4;

} // namespace

const QByteArray EchoReference::feedCaps = QByteArrayLiteral("audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved");

std::shared_ptr<EchoReference> EchoReference::build(GstBin *bin)
{
    const QString probeName = QStringLiteral("echo-probe-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Silence keeps the mix running, and so live, while nothing plays.
    GstElement *silence = GstSupport::makeElement("audiotestsrc");
    g_object_set(silence, "is-live", TRUE, "samplesperbuffer", mixStepSamples, nullptr);
    gst_util_set_object_arg(G_OBJECT(silence), "wave", "silence");
    GstElement *mixer = GstSupport::makeElement("audiomixer");
    g_object_set(mixer, "output-buffer-duration", guint64(mixStepSamples) * GST_SECOND / 48000, nullptr);
    GstElement *probe = GstSupport::makeElement("webrtcechoprobe", probeName.toUtf8().constData());
    // The probe learns the latency it needs from a sink that keeps time.
    GstElement *sink = GstSupport::makeElement("fakesink");
    g_object_set(sink, "sync", TRUE, "async", FALSE, nullptr);
    const QByteArray capsFilter = QByteArrayLiteral("capsfilter caps=") + feedCaps;
    addChain(bin, {silence, parseElement(capsFilter.constData()), mixer, parseElement(capsFilter.constData()), probe,
                   sink});
    return std::shared_ptr<EchoReference>(new EchoReference(bin, mixer, probeName));
}

EchoReference::EchoReference(GstBin *bin, GstElement *mixer, QString probeName)
    : _bin(GST_BIN(gst_object_ref(bin))), _mixer(GST_ELEMENT(gst_object_ref(mixer))), _probeName(std::move(probeName))
{}

EchoReference::~EchoReference()
{
    stop();
}

std::unique_ptr<EchoReference::Feed> EchoReference::addFeed()
{
    const std::lock_guard lock(_mutex);
    if (_stopped) {
        return nullptr;
    }
    GstElement *source = GstSupport::makeElement("appsrc");
    GstCaps *caps = gst_caps_from_string(feedCaps.constData());
    g_object_set(source, "caps", caps, "is-live", TRUE, "do-timestamp", TRUE, "format", GST_FORMAT_TIME, "max-bytes",
                 feedQueueBytes, nullptr);
    gst_caps_unref(caps);
    gst_util_set_object_arg(G_OBJECT(source), "leaky-type", "downstream");
    gst_bin_add(_bin, GST_ELEMENT(gst_object_ref(source)));
    GstPad *mixerPad = gst_element_request_pad_simple(_mixer, "sink_%u");
    GstPad *sourcePad = gst_element_get_static_pad(source, "src");
    gst_pad_link(sourcePad, mixerPad);
    gst_object_unref(sourcePad);
    gst_element_sync_state_with_parent(source);
    return std::make_unique<Feed>(shared_from_this(), source, mixerPad);
}

void EchoReference::stop()
{
    const std::lock_guard lock(_mutex);
    // The pipeline's elements hold what holds this reference: let go of them.
    if (!std::exchange(_stopped, true)) {
        gst_object_unref(std::exchange(_mixer, nullptr));
        gst_object_unref(std::exchange(_bin, nullptr));
    }
}

void EchoReference::_remove(GstElement *source, GstPad *mixerPad)
{
    const std::lock_guard lock(_mutex);
    // A stopped capture's pipeline is being torn down with everything in it.
    if (!_stopped) {
        // The pad first: that lets go of a feed waiting for room in the mix, so the feed stops at once.
        gst_element_release_request_pad(_mixer, mixerPad);
        gst_element_set_state(source, GST_STATE_NULL);
        gst_bin_remove(_bin, source);
    }
    gst_object_unref(mixerPad);
    gst_object_unref(source);
}

EchoReference::Feed::Feed(std::shared_ptr<EchoReference> reference, GstElement *source, GstPad *mixerPad)
    : _reference(std::move(reference)), _source(source), _mixerPad(mixerPad)
{}

EchoReference::Feed::~Feed()
{
    _reference->_remove(_source, _mixerPad);
}

void EchoReference::Feed::push(GstBuffer *buffer)
{
    // The samples without the playing pipeline's times: the feed stamps them with the mix's own.
    GstBuffer *samples = gst_buffer_copy_region(buffer, GST_BUFFER_COPY_MEMORY, 0, gsize(-1));
    gst_app_src_push_buffer(GST_APP_SRC(_source), samples);
}
