/*
 * Cuts a stream of decoded samples into 20 ms chunks and turns their RMS levels into speaking and
 * quiet changes. The sink from createSink() feeds State::take(), which hands a full chunk to
 * judge(), and judge() calls back just when the state flips.
 */
#include "server/mediaroom/MediaRoomSpeechMeter.h"

#include "support/AudioListening.h"

#include <algorithm>
#include <mutex>

namespace devserver {

namespace {

constexpr int chunkSamples = AudioListening::sampleRate / 50;  // 20 ms
constexpr int quietSamples = AudioListening::sampleRate / 2;   // half a second
// About -34 dBFS: a voice (or a test tone) is louder, silence and line noise are not.
constexpr double loud = 0.02;

} // namespace

struct MediaRoomSpeechMeter::State
{
    explicit State(Changed changed) : changed(std::move(changed)) {}

    void take(const float *samples, int count)
    {
        // The lock is still held while judge() runs the callback, so a callback that led back into
        // take() would deadlock.
        const std::lock_guard lock(mutex);
        for (int i = 0; i < count; ++i) {
            chunk[filled++] = samples[i];
            if (filled == chunkSamples) {
                judge(AudioListening::rms(chunk, chunkSamples));
                filled = 0;
            }
        }
    }

    void judge(double level)
    {
        if (level > loud) {
            // A loud chunk restarts the count, so speech stops after 25 quiet chunks (25 x 20 ms)
            // in a row.
            sinceLoud = 0;
            if (!speaking) {
                speaking = true;
                changed(true, float(std::min(1.0, level)));
            }
        } else if (speaking && (sinceLoud += chunkSamples) >= quietSamples) {
            speaking = false;
            changed(false, 0.0F);
        }
    }

    Changed changed;
    std::mutex mutex;
    float chunk[chunkSamples] = {};
    int filled = 0;
    int sinceLoud = 0;
    bool speaking = false;
};

MediaRoomSpeechMeter::MediaRoomSpeechMeter(Changed changed) : _state(std::make_shared<State>(std::move(changed))) {}

GstElement *MediaRoomSpeechMeter::createSink()
{
    // The sink shares ownership of the state, so late samples find it alive even when the meter is
    // gone.
    return AudioListening::makeSampleSink(
        [state = _state](const float *samples, int count) { state->take(samples, count); });
}

} // namespace devserver
