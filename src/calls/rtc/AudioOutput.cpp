#include "calls/rtc/AudioOutput.h"

#include "calls/rtc/GstSupport.h"
#include "platform/Log.h"

#include <gst/gst.h>

#include <mutex>

namespace {

class SystemAudioOutput final : public AudioOutput
{
public:
    GstElement *createSink() override
    {
        GstSupport::ensureInitialized();
        std::call_once(_probed, [this] {
            GstDeviceMonitor *monitor = gst_device_monitor_new();
            gst_device_monitor_add_filter(monitor, "Audio/Sink", nullptr);
            GList *devices = gst_device_monitor_get_devices(monitor);
            _hasDevice = devices != nullptr;
            g_list_free_full(devices, gst_object_unref);
            gst_object_unref(monitor);
            if (!_hasDevice) {
                qCWarning(logCall).noquote() << logLine(QStringLiteral("audioOutput unavailable"),
                                                        {{QStringLiteral("fallback"), QStringLiteral("silent")}});
            }
        });
        if (_hasDevice) {
            return GstSupport::makeElement("autoaudiosink");
        }
        // Plays in real time all the same, so that timing downstream of the jitter buffer holds.
        GstElement *silent = GstSupport::makeElement("fakesink");
        g_object_set(silent, "sync", TRUE, "async", FALSE, nullptr);
        return silent;
    }

private:
    std::once_flag _probed;
    bool _hasDevice = false;
};

} // namespace

// The media framework starts with the first sink a call asks for, not with the services that hold
// the output: it costs a few MB that a person who makes no call never needs.
std::shared_ptr<AudioOutput> AudioOutput::system()
{
    static const auto output = std::make_shared<SystemAudioOutput>();
    return output;
}
