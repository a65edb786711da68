#include "server/mediaroom/MediaRoomAudioFanOut.h"

#include "calls/rtc/GstSupport.h"
#include "calls/rtc/LocalMediaStream.h"
#include "calls/rtc/RtcException.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <vector>

namespace devserver {

namespace {

// A source takes a packet's time from its pipeline's clock when the packet is pushed. Added to a
// running pipeline, it has that clock at once but its pipeline's base time only once the pipeline
// sets its state: a packet pushed in between would carry the clock's absolute time, and webrtcbin,
// which paces what it sends by those times, would hold the listener's track back for hours.
bool hasItsPipelinesTime(GstElement *source)
{
    GST_OBJECT_LOCK(source);
    const bool started = GST_STATE(source) >= GST_STATE_PAUSED;
    GST_OBJECT_UNLOCK(source);
    return started;
}

} // namespace

MediaRoomAudioFanOut::~MediaRoomAudioFanOut()
{
    for (const auto &[id, source] : _outlets) {
        gst_object_unref(source);
    }
}

void MediaRoomAudioFanOut::push(GstBuffer *packet)
{
    std::vector<GstElement *> targets;
    {
        const std::lock_guard lock(_mutex);
        for (const auto &[id, source] : _outlets) {
            if (hasItsPipelinesTime(source)) {
                targets.push_back(GST_ELEMENT(gst_object_ref(source)));
            }
        }
    }
    for (GstElement *source : targets) {
        // A copy per listener; its times belong to the listener's pipeline.
        GstBuffer *copy = gst_buffer_copy(packet);
        GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
        gst_app_src_push_buffer(GST_APP_SRC(source), copy);
        gst_object_unref(source);
    }
}

GstElement *MediaRoomAudioFanOut::makeSource(quint64 &outlet)
{
    GstSupport::ensureInitialized();
    const QByteArray description = "appsrc name=forwarded is-live=true format=time do-timestamp=true caps="
        + LocalMediaStream::rtpCaps(RtcMediaKind::audio) + " ! rtpopusdepay ! rtpopuspay pt=96";
    GError *error = nullptr;
    GstElement *bin = gst_parse_bin_from_description(description.constData(), TRUE, &error);
    if (!bin) {
        const QString text = GstSupport::errorText(error);
        g_clear_error(&error);
        throw RtcException(text);
    }
    GstElement *source = gst_bin_get_by_name(GST_BIN(bin), "forwarded");
    // At most a second of packets waits; older ones go first.
    g_object_set(source, "max-time", guint64(GST_SECOND), nullptr);
    gst_util_set_object_arg(G_OBJECT(source), "leaky-type", "downstream");
    const std::lock_guard lock(_mutex);
    outlet = _nextOutlet++;
    _outlets.emplace(outlet, source);
    return bin;
}

void MediaRoomAudioFanOut::removeOutlet(quint64 outlet)
{
    GstElement *source = nullptr;
    {
        const std::lock_guard lock(_mutex);
        const auto found = _outlets.find(outlet);
        if (found == _outlets.end()) {
            return;
        }
        source = found->second;
        _outlets.erase(found);
    }
    gst_object_unref(source);
}

} // namespace devserver
