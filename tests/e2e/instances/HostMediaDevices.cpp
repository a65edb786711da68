/*
 * Registers a GStreamer device provider that offers one audio and one video source, each backed by
 * a test element. Installing registers the provider's type; probing it creates the two devices,
 * and a device builds its element only when asked for one. Both GObject types are registered on
 * first use, and their class initialisers plug in the functions that do the work.
 */
#include "HostMediaDevices.h"

#include "calls/rtc/GstSupport.h"

#include <gst/gst.h>

#include <mutex>

namespace {

// GObject casts between a type and its parent by address, so the parent structure has to be the
// first member here and in the three structures below.
struct HostDevice
{
    GstDevice parent;
};
struct HostDeviceClass
{
    GstDeviceClass parentClass;
};

struct HostDeviceProvider
{
    GstDeviceProvider parent;
};
struct HostDeviceProviderClass
{
    GstDeviceProviderClass parentClass;
};

GType hostDeviceType();
GType hostDeviceProviderType();

// Overrides the device's create_element. Null when GStreamer lacks the test element's plugin.
GstElement *createSignal(GstDevice *device, const gchar *name)
{
    gchar *deviceClass = gst_device_get_device_class(device);
    // The class given to newDevice() decides: "Audio/Source" makes an audiotestsrc, "Video/Source"
    // a videotestsrc.
    const bool audio = g_str_has_prefix(deviceClass, "Audio/");
    g_free(deviceClass);
    GstElement *source = gst_element_factory_make(audio ? "audiotestsrc" : "videotestsrc", name);
    if (source) {
        // A live source produces in step with the clock, as a capture device does, rather than as
        // fast as its buffers are taken.
        g_object_set(source, "is-live", TRUE, nullptr);
        if (audio) {
            g_object_set(source, "volume", 0.3, nullptr);
        } else {
            // The pattern is an enumeration of the plugin; this sets it by name, without needing
            // the plugin's numeric value.
            gst_util_set_object_arg(G_OBJECT(source), "pattern", "ball");
        }
    }
    return source;
}

GstDevice *newDevice(const char *displayName, const char *deviceClass, const char *caps)
{
    GstCaps *deviceCaps = gst_caps_from_string(caps);
    GstStructure *properties = gst_structure_new("talvo-host-device", "is-default", G_TYPE_BOOLEAN, TRUE, nullptr);
    auto *device =
        static_cast<GstDevice *>(g_object_new(hostDeviceType(), "display-name", displayName, "device-class",
                                              deviceClass, "caps", deviceCaps, "properties", properties, nullptr));
    // The device holds its own reference to the caps and its own copy of the properties, so those
    // made here are released.
    gst_caps_unref(deviceCaps);
    gst_structure_free(properties);
    return device;
}

// Each probe makes new device objects and hands them over with the list.
GList *probe(GstDeviceProvider *)
{
    GList *devices = nullptr;
    devices = g_list_append(devices, newDevice("Test tone", "Audio/Source", "audio/x-raw"));
    devices = g_list_append(devices, newDevice("Test pattern", "Video/Source", "video/x-raw"));
    return devices;
}

void hostDeviceClassInit(gpointer klass, gpointer)
{
    GST_DEVICE_CLASS(klass)->create_element = createSignal;
}

void hostDeviceProviderClassInit(gpointer klass, gpointer)
{
    auto *providerClass = GST_DEVICE_PROVIDER_CLASS(klass);
    providerClass->probe = probe;
    gst_device_provider_class_set_static_metadata(providerClass, "Talvo instance host test signals",
                                                  "Source/Audio/Video", "Test signals as capture devices", "Talvo");
}

GType hostDeviceType()
{
    // A type name can be registered only once in a process; the static keeps later calls to the
    // same type.
    static const GType type =
        g_type_register_static_simple(GST_TYPE_DEVICE, "TalvoHostDevice", sizeof(HostDeviceClass), hostDeviceClassInit,
                                      sizeof(HostDevice), nullptr, GTypeFlags(0));
    return type;
}

GType hostDeviceProviderType()
{
    static const GType type = g_type_register_static_simple(
        GST_TYPE_DEVICE_PROVIDER, "TalvoHostDeviceProvider", sizeof(HostDeviceProviderClass),
        hostDeviceProviderClassInit, sizeof(HostDeviceProvider), nullptr, GTypeFlags(0));
    return type;
}

} // namespace

void HostMediaDevices::install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Comes first, because the registration below uses GStreamer's types and registry.
        GstSupport::ensureInitialized();
        // Ranked above every system provider, so a monitor lists these first and takes them as the defaults.
        gst_device_provider_register(nullptr, "talvohostsignals", GST_RANK_PRIMARY + 100, hostDeviceProviderType());
    });
}
