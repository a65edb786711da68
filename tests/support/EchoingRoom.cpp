#include "support/EchoingRoom.h"

#include "calls/rtc/GstSupport.h"
#include "calls/rtc/RtcException.h"
#include "support/AudioListening.h"

#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

namespace {

constexpr int windowSamples = AudioListening::sampleRate / 5;

} // namespace

struct EchoingRoom::State
{
    // Played sound on its way to the microphone: each stretch with the time it arrives there.
    struct Stretch
    {
        gint64 dueUs;
        std::vector<float> samples;
        size_t taken = 0;
    };

    mutable std::mutex mutex;
    std::deque<Stretch> air;
    std::vector<double> playedLevels;
    std::vector<float> window;

    void play(const float *samples, int count)
    {
        const gint64 now = g_get_monotonic_time();
        const std::lock_guard lock(mutex);
        // Sound nobody was listening to for a second is gone.
        while (!air.empty() && air.front().dueUs < now - 1'000'000) {
            air.pop_front();
        }
        air.push_back({now + std::chrono::microseconds(echoDelay).count(), std::vector<float>(samples, samples + count)});
        window.insert(window.end(), samples, samples + count);
        while (window.size() >= size_t(windowSamples)) {
            playedLevels.push_back(AudioListening::rms(window.data(), windowSamples));
            window.erase(window.begin(), window.begin() + windowSamples);
        }
    }

    // Adds what has arrived at the microphone by now to its samples.
    void hear(gint16 *samples, int count)
    {
        const gint64 now = g_get_monotonic_time();
        const std::lock_guard lock(mutex);
        int filled = 0;
        while (filled < count && !air.empty() && air.front().dueUs <= now) {
            Stretch &stretch = air.front();
            const size_t n = std::min(size_t(count - filled), stretch.samples.size() - stretch.taken);
            for (size_t i = 0; i < n; ++i) {
                const float mixed = samples[filled + int(i)] / 32768.0f + stretch.samples[stretch.taken + i];
                samples[filled + int(i)] = gint16(std::clamp(mixed * 32768.0f, -32768.0f, 32767.0f));
            }
            filled += int(n);
            stretch.taken += n;
            if (stretch.taken == stretch.samples.size()) {
                air.pop_front();
            }
        }
    }
};

EchoingRoom::EchoingRoom() : _state(std::make_shared<State>()) {}

GstElement *EchoingRoom::createSink()
{
    return AudioListening::makeSampleSink(
        [state = _state](const float *samples, int count) { state->play(samples, count); });
}

GstElement *EchoingRoom::microphone()
{
    GstSupport::ensureInitialized();
    GError *error = nullptr;
    GstElement *bin = gst_parse_bin_from_description(
        "audiotestsrc is-live=true wave=silence samplesperbuffer=480 "
        "! capsfilter name=heard caps=audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved",
        TRUE, &error);
    if (!bin) {
        const QString text = GstSupport::errorText(error);
        g_clear_error(&error);
        throw RtcException(text);
    }
    GstElement *heard = gst_bin_get_by_name(GST_BIN(bin), "heard");
    GstPad *pad = gst_element_get_static_pad(heard, "src");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *info, gpointer data) {
            GstBuffer *buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
            GST_PAD_PROBE_INFO_DATA(info) = buffer;
            GstMapInfo map;
            if (gst_buffer_map(buffer, &map, GST_MAP_READWRITE)) {
                (*static_cast<std::shared_ptr<State> *>(data))
                    ->hear(reinterpret_cast<gint16 *>(map.data), int(map.size / sizeof(gint16)));
                gst_buffer_unmap(buffer, &map);
            }
            return GST_PAD_PROBE_OK;
        },
        new std::shared_ptr<State>(_state), [](gpointer data) { delete static_cast<std::shared_ptr<State> *>(data); });
    gst_object_unref(pad);
    gst_object_unref(heard);
    return bin;
}

std::vector<double> EchoingRoom::playedLevels() const
{
    const std::lock_guard lock(_state->mutex);
    return _state->playedLevels;
}
