/*
 * Picks a capture device for each requested kind, turns it into a source element and hands the
 * elements, with their processing flags and video format, to LocalMediaStream::start(). Audio is
 * created before video, so a failing camera has to give the microphone element back. The virtual
 * hooks decide which element is used and which of the constraints take effect.
 */
#include "calls/rtc/MediaSourceFactory.h"

#include "calls/rtc/GstSupport.h"
#include "calls/rtc/RtcException.h"

#include <gst/gst.h>

namespace {

// The system's default device of the class ("Audio/Source", "Video/Source"), else its first.
GstElement *deviceElement(const char *deviceClass)
{
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, deviceClass, nullptr);
    GList *devices = gst_device_monitor_get_devices(monitor);
    GstDevice *chosen = nullptr;
    for (GList *item = devices; item; item = item->next) {
        GstDevice *device = GST_DEVICE(item->data);
        GstStructure *properties = gst_device_get_properties(device);
        gboolean isDefault = FALSE;
        if (properties) {
            gst_structure_get_boolean(properties, "is-default", &isDefault);
            gst_structure_free(properties);
        }
        // The first device is kept as a fallback and a default one replaces it. With devices A, B
        // (default) and C, A is chosen, then B, and the loop ends before C.
        if (!chosen || isDefault) {
            chosen = device;
        }
        if (isDefault) {
            break;
        }
    }
    // The chosen device is only borrowed from the list, so the element must be made before the
    // list and its devices are released.
    GstElement *element = chosen ? gst_device_create_element(chosen, nullptr) : nullptr;
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    return element;
}

} // namespace

QCoro::Task<std::shared_ptr<LocalMediaStream>> MediaSourceFactory::capture(MediaConstraints constraints)
{
    GstSupport::ensureInitialized();
    LocalMediaStream::Sources sources;
    if (constraints.audio) {
        sources.audio = _createSource(RtcMediaKind::audio);
        // A constraint counts only if the factory's hook allows it too. Without audio constraints
        // these flags keep their false defaults.
        sources.noiseSuppression = _appliesAudioProcessing() && constraints.audio->noiseSuppression;
        sources.autoGainControl = _appliesAudioProcessing() && constraints.audio->autoGainControl;
        sources.echoCancellation = _appliesEchoCancellation() && constraints.audio->echoCancellation;
    }
    if (constraints.video) {
        try {
            sources.video = _createSource(RtcMediaKind::video);
        } catch (...) {
            if (sources.audio) {
                // start() takes the sources over, but it is not reached here. Sinking first turns
                // a floating reference into an owned one, which the unref then drops.
                gst_object_unref(gst_object_ref_sink(sources.audio));
            }
            throw;
        }
        sources.videoFormat = _videoFormat(*constraints.video);
    }
    co_return co_await LocalMediaStream::start(sources);
}

GstElement *MediaSourceFactory::_createSource(RtcMediaKind kind)
{
    GstElement *element = deviceElement(kind == RtcMediaKind::audio ? "Audio/Source" : "Video/Source");
    if (!element) {
        throw RtcException(kind == RtcMediaKind::audio ? QStringLiteral("microphone (audio) device not found")
                                                       : QStringLiteral("camera (video) device not found"));
    }
    return element;
}

LocalMediaStream::VideoFormat MediaSourceFactory::_videoFormat(const MediaConstraints::Video &constraints)
{
    // The frame rate is the ideal one capped by the maximum: 15 with a maximum of 24 stays 15,
    // while 30 would become 24.
    return {constraints.idealWidth, constraints.idealHeight,
            std::min(constraints.idealFrameRate, constraints.maxFrameRate)};
}
