#include "support/TestMediaSources.h"

#include "calls/rtc/GstSupport.h"
#include "calls/rtc/RtcException.h"

#include <gst/gst.h>

GstElement *TestMediaSourceFactory::_createSource(RtcMediaKind kind)
{
    if (const auto failure = _failures.find(kind); failure != _failures.end()) {
        throw RtcException(failure->second);
    }
    ++_sourcesMade;
    if (kind == RtcMediaKind::audio && _microphone) {
        return _microphone();
    }
    if (kind == RtcMediaKind::audio) {
        GstElement *tone = GstSupport::makeElement("audiotestsrc");
        g_object_set(tone, "is-live", TRUE, "freq", _toneFrequency, "volume", 0.3, nullptr);
        return tone;
    }
    GstElement *pattern = GstSupport::makeElement("videotestsrc");
    g_object_set(pattern, "is-live", TRUE, nullptr);
    if (_videoColour) {
        gst_util_set_object_arg(G_OBJECT(pattern), "pattern", "solid-color");
        g_object_set(pattern, "foreground-color", guint(*_videoColour), nullptr);
    } else {
        gst_util_set_object_arg(G_OBJECT(pattern), "pattern", "ball");
    }
    return pattern;
}

GstElement *CountingAudioOutput::createSink()
{
    GstElement *sink = GstSupport::makeElement("fakesink");
    g_object_set(sink, "sync", TRUE, "async", FALSE, "signal-handoffs", TRUE, nullptr);
    using Counter = std::shared_ptr<std::atomic<quint64>>;
    g_signal_connect_data(
        sink, "handoff", G_CALLBACK(+[](GstElement *, GstBuffer *, GstPad *, gpointer data) {
            (*static_cast<Counter *>(data))->fetch_add(1);
        }),
        new Counter(_buffers), [](gpointer data, GClosure *) { delete static_cast<Counter *>(data); },
        GConnectFlags(0));
    return sink;
}

bool systemHasDevice(const char *deviceClass)
{
    GstSupport::ensureInitialized();
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, deviceClass, nullptr);
    GList *devices = gst_device_monitor_get_devices(monitor);
    const bool found = devices != nullptr;
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    return found;
}
