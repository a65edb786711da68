/*
 * Lets tests hear what an audio pipeline plays. makeSampleSink builds a sink that hands over 48
 * kHz mono float samples, and ListeningAudioOutput gives each sink it creates a track that keeps
 * the latest window of them. Samples arrive through the sink's callback while tests ask hearsTone,
 * so the tracks are used only under the mutex in _state. A test calls forget after a change, then
 * asks hearsTone until it has an answer.
 */
#include "support/AudioListening.h"

#include "calls/rtc/GstSupport.h"
#include "calls/rtc/RtcException.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <cmath>
#include <numbers>

namespace {

using OnSamples = std::function<void(const float *, int)>;

// The float pointer is valid only while the buffer is mapped, so the receiver must copy what it
// wants to keep before it returns.
GstFlowReturn onSample(GstAppSink *sink, gpointer data)
{
    GstSample *sample = gst_app_sink_pull_sample(sink);
    // Null means the stream has ended or the sink has stopped, which is not an error for the
    // pipeline.
    if (!sample) {
        return GST_FLOW_OK;
    }
    GstMapInfo map;
    if (gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ)) {
        (*static_cast<OnSamples *>(data))(reinterpret_cast<const float *>(map.data), int(map.size / sizeof(float)));
        gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
    }
    // Pulling the sample gave this function a reference; without the unref every buffer played
    // would leak.
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

} // namespace

GstElement *AudioListening::makeSampleSink(std::function<void(const float *samples, int count)> onSamples)
{
    GstSupport::ensureInitialized();
    GError *error = nullptr;
    // TRUE adds ghost pads for the unlinked ends, so the bin can be linked like a single sink.
    // sync=true delivers samples at playing speed, and async=false keeps state changes from
    // waiting for the first sample.
    GstElement *bin = gst_parse_bin_from_description(
        "audioconvert ! audioresample ! capsfilter caps=audio/x-raw,format=F32LE,rate=48000,channels=1,layout=interleaved "
        "! appsink name=samples sync=true async=false",
        TRUE, &error);
    if (!bin) {
        // The text is taken before g_clear_error frees the message.
        const QString text = GstSupport::errorText(error);
        g_clear_error(&error);
        throw RtcException(text);
    }
    // Returns a new reference, which is given back below once the callbacks are set; the bin keeps
    // its own.
    GstElement *sink = gst_bin_get_by_name(GST_BIN(bin), "samples");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onSample;
    // The function object moves to the heap and belongs to the appsink from here on; the last
    // argument deletes it when the sink lets go of its callbacks.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new OnSamples(std::move(onSamples)),
                               [](gpointer data) { delete static_cast<OnSamples *>(data); });
    gst_object_unref(sink);
    return bin;
}

double AudioListening::rms(const float *samples, int count)
{
    if (count <= 0) {
        return 0;
    }
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += double(samples[i]) * samples[i];
    }
    return std::sqrt(sum / count);
}

// Uses the Goertzel algorithm to measure one frequency without a full transform. The result is
// about 1 for a pure tone at that frequency and about 0.5 for each of two equally loud tones.
double AudioListening::toneShare(const float *samples, int count, double frequency)
{
    if (count <= 0) {
        return 0;
    }
    // The samples must have been taken at sampleRate, or the filter is tuned to another pitch.
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / sampleRate);
    double previous = 0;
    double beforePrevious = 0;
    double energy = 0;
    for (int i = 0; i < count; ++i) {
        const double current = samples[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
        energy += double(samples[i]) * samples[i];
    }
    const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    // A pure tone of amplitude a gives power (a n / 2)^2 and energy a^2 n / 2.
    return energy > 0 ? power / (energy * count / 2) : 0;
}

GstElement *ListeningAudioOutput::createSink()
{
    int index = 0;
    {
        // Held only while the track is added. Tracks are never removed here, so the index stays
        // right for the life of the sink.
        const std::lock_guard lock(_state->mutex);
        index = int(_state->tracks.size());
        _state->tracks.emplace_back();
    }
    // The callback holds _state instead of this object, and finds its track by index each time
    // because a later createSink may have grown the list.
    return AudioListening::makeSampleSink([state = _state, index](const float *samples, int count) {
        const std::lock_guard lock(state->mutex);
        Track &track = state->tracks[size_t(index)];
        track.window.insert(track.window.end(), samples, samples + count);
        // Keeps the newest windowSamples values and drops older ones from the front.
        if (track.window.size() > size_t(windowSamples)) {
            track.window.erase(track.window.begin(), track.window.end() - windowSamples);
        }
        track.fresh += count;
    });
}

// Gives no value until some track has a full window of fresh samples, then true if at least one
// such track carries the tone and false if none does.
std::optional<bool> ListeningAudioOutput::hearsTone(double frequency) const
{
    // Near silence is no tone, whatever its spectrum.
    constexpr double audible = 0.01;
    // Two equally loud tones have a share of about 0.5 each and both pass; with four, each has
    // about 0.25 and none does.
    constexpr double toneThreshold = 0.33;
    const std::lock_guard lock(_state->mutex);
    std::optional<bool> heard;
    for (const Track &track : _state->tracks) {
        if (track.fresh < windowSamples || track.window.size() < size_t(windowSamples)) {
            continue;
        }
        const bool tone = AudioListening::rms(track.window.data(), windowSamples) > audible
            && AudioListening::toneShare(track.window.data(), windowSamples, frequency) > toneThreshold;
        heard = heard.value_or(false) || tone;
    }
    return heard;
}

// The old samples stay in the window, but hearsTone skips the track until windowSamples new ones
// have arrived, and by then these have pushed the old ones out.
void ListeningAudioOutput::forget()
{
    const std::lock_guard lock(_state->mutex);
    for (Track &track : _state->tracks) {
        track.fresh = 0;
    }
}

int ListeningAudioOutput::trackCount() const
{
    const std::lock_guard lock(_state->mutex);
    return int(_state->tracks.size());
}
